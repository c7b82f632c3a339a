# A 96 KB tmpfs for the full-disk case.
add_test(NAME engine_fixture_nntpsmalldisk_up
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/nntpsmalldisk)
set_tests_properties(engine_fixture_nntpsmalldisk_up PROPERTIES FIXTURES_SETUP nntpsmalldisk)
add_test(NAME engine_fixture_nntpsmalldisk_down
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/nntpsmalldisk)
set_tests_properties(engine_fixture_nntpsmalldisk_down PROPERTIES FIXTURES_CLEANUP nntpsmalldisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED nntpsmalldisk)
