# What the shell sends to the recycle bin goes to a trash folder of this test's own.
set_tests_properties(${PW_TEST_NAME} PROPERTIES
  ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/uninstaller-ops-trash;PW_TRASH_DIR=${CMAKE_BINARY_DIR}/uninstaller-ops-trash")

# Whole runs of PWUninstaller.exe, each in a scratch Wine prefix of its own (never the
# build's shared prefix), driven by UninstallDriver.exe, which answers its questions.
add_executable(pw_uninstall_driver ${CMAKE_CURRENT_LIST_DIR}/UninstallDriver.cpp)
set_target_properties(pw_uninstall_driver PROPERTIES OUTPUT_NAME UninstallDriver)
add_dependencies(${PW_TEST_TARGET} PWUninstaller pw_uninstall_driver)
add_test(NAME uninstaller_whole_runs
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/uninstaller_runs.py $<TARGET_FILE:PWUninstaller>
                 $<TARGET_FILE:pw_uninstall_driver> ${CMAKE_BINARY_DIR}/uninstaller-runs)
set_tests_properties(uninstaller_whole_runs PROPERTIES TIMEOUT 1800)
