# NZBGet's test news server (Debian's nzbget, stdin from /dev/null) over a file made here.
set(PW_NSERV_DIR ${CMAKE_BINARY_DIR}/testdata/nserv)
add_test(NAME engine_fixture_nserv_up COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/nserv.sh start ${PW_NSERV_DIR})
set_tests_properties(engine_fixture_nserv_up PROPERTIES FIXTURES_SETUP nserv)
add_test(NAME engine_fixture_nserv_down COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/nserv.sh stop ${PW_NSERV_DIR})
set_tests_properties(engine_fixture_nserv_down PROPERTIES FIXTURES_CLEANUP nserv)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED nserv)
