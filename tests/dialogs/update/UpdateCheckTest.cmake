# A library that carries only a version resource (2.1 build 197): the check's own version
# is read from it.
add_library(pw_test_upversion SHARED ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckVersion.rc
            ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckVersion.c)
set_target_properties(pw_test_upversion PROPERTIES PREFIX "" OUTPUT_NAME "upcheck_version")
add_dependencies(${PW_TEST_TARGET} pw_test_upversion)
# The settings pages' screenshots and the button share the display with other window tests.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
