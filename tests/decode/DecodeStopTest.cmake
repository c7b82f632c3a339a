set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "decodesets;uubommasets")
