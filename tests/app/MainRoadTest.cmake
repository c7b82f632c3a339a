# The shut-down path saves into the test's own folders only; the launch rules start this
# executable in a recorder role.
set_tests_properties(${PW_TEST_NAME} PROPERTIES TIMEOUT 600)
