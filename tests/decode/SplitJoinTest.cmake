add_test(NAME decode_fixture_splitsets
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_split_sets.sh ${CMAKE_BINARY_DIR}/testdata/split)
set_tests_properties(decode_fixture_splitsets PROPERTIES FIXTURES_SETUP splitsets)
# A disk of its own that fills up mid-join.
add_test(NAME decode_fixture_joindisk_up
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/joindisk)
set_tests_properties(decode_fixture_joindisk_up PROPERTIES FIXTURES_SETUP joindisk)
add_test(NAME decode_fixture_joindisk_down
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/joindisk)
set_tests_properties(decode_fixture_joindisk_down PROPERTIES FIXTURES_CLEANUP joindisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "splitsets;joindisk")
