# `openssl s_server` instances with certificates from a test CA (tls_fixture.sh), shared by
# every TLS test of this folder: include this file from the test's own .cmake.
if(NOT TEST connections_tls_servers_start)
  set(PW_TLS_FIXTURE_DIR ${CMAKE_BINARY_DIR}/testdata/tls)
  add_test(NAME connections_tls_servers_start
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/connections/tls_fixture.sh start ${PW_TLS_FIXTURE_DIR})
  set_tests_properties(connections_tls_servers_start PROPERTIES FIXTURES_SETUP tls_servers)
  add_test(NAME connections_tls_servers_stop
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/connections/tls_fixture.sh stop ${PW_TLS_FIXTURE_DIR})
  set_tests_properties(connections_tls_servers_stop PROPERTIES FIXTURES_CLEANUP tls_servers)
endif()
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED tls_servers)
