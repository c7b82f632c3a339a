# What the shell sends to the recycle bin goes to a trash folder of this test's own.
set_tests_properties(${PW_TEST_NAME} PROPERTIES
  ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/uninstaller-ops-trash;PW_TRASH_DIR=${CMAKE_BINARY_DIR}/uninstaller-ops-trash")
