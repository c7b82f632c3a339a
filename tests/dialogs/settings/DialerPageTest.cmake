# Its screenshots copy the screen: no other window test may draw over it meanwhile.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RESOURCE_LOCK pw_screen)
