# Window tests that take the foreground (tray menu, modal dialogs): nothing runs beside them.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
