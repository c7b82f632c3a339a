# A refused expression puts the keyboard focus back in its field; focus belongs to the
# foreground window of the shared test display, so no other test runs beside this one.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
