# The editor tests check keyboard focus and Tab order. Focus belongs to the foreground
# window of the shared test display, which another test's window can take at any moment,
# so these run with no other test beside them.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
