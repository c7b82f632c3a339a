add_test(NAME app_mainroad_bigset
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_big_yenc_set.py
                 ${CMAKE_BINARY_DIR}/testdata/mainroad)
set_tests_properties(app_mainroad_bigset PROPERTIES FIXTURES_SETUP mainroadbigset)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED mainroadbigset)
