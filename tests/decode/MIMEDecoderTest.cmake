add_test(NAME decode_fixture_mimesets
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_mime_sets.py
                 ${CMAKE_BINARY_DIR}/testdata/mime)
set_tests_properties(decode_fixture_mimesets PROPERTIES FIXTURES_SETUP mimesets)
# A small disk of its own that fills up mid-file.
add_test(NAME decode_fixture_mimedisk_up
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/mimedisk)
set_tests_properties(decode_fixture_mimedisk_up PROPERTIES FIXTURES_SETUP mimedisk)
add_test(NAME decode_fixture_mimedisk_down
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/mimedisk)
set_tests_properties(decode_fixture_mimedisk_down PROPERTIES FIXTURES_CLEANUP mimedisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "mimesets;mimedisk")
