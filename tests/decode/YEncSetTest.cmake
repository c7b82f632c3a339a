add_test(NAME decode_fixture_sets
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_decode_sets.py
                 ${CMAKE_BINARY_DIR}/testdata/decode)
set_tests_properties(decode_fixture_sets PROPERTIES FIXTURES_SETUP decodesets)
add_test(NAME decode_fixture_smalldisk_up
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/smalldisk)
set_tests_properties(decode_fixture_smalldisk_up PROPERTIES FIXTURES_SETUP smalldisk)
add_test(NAME decode_fixture_smalldisk_down
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/smalldisk)
set_tests_properties(decode_fixture_smalldisk_down PROPERTIES FIXTURES_CLEANUP smalldisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "decodesets;smalldisk" RESOURCE_LOCK decodeparts)
