add_test(NAME engine_fixture_sets
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_engine_sets.py
                 ${CMAKE_BINARY_DIR}/testdata/engine)
set_tests_properties(engine_fixture_sets PROPERTIES FIXTURES_SETUP enginesets)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED enginesets)
