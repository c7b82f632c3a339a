add_test(NAME decode_fixture_uubommasets
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_uu_bomma_sets.py
                 ${CMAKE_BINARY_DIR}/testdata/uubomma)
set_tests_properties(decode_fixture_uubommasets PROPERTIES FIXTURES_SETUP uubommasets)
# The small disk of the joiner test (SplitJoinTest.cmake) serves here too.
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "uubommasets;joindisk" RESOURCE_LOCK uubommaparts)
