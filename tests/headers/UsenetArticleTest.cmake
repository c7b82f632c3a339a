# A 96 KiB tmpfs on which a post file cannot be written whole.
add_test(NAME headers_fixture_postsmalldisk_up
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/postsmalldisk)
set_tests_properties(headers_fixture_postsmalldisk_up PROPERTIES FIXTURES_SETUP postsmalldisk)
add_test(NAME headers_fixture_postsmalldisk_down
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/postsmalldisk)
set_tests_properties(headers_fixture_postsmalldisk_down PROPERTIES FIXTURES_CLEANUP postsmalldisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED postsmalldisk)
