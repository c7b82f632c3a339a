# pellwk.exe downloading an NZB file from the private INN2 server on its own and ending by
# itself. Like the other program runs it gets a Wine prefix (and display) of its own under
# the program-run lock; in the common prefix the executable skips itself.
add_test(NAME ${PW_TEST_NAME}_own
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/foundation/small_display.sh ${CMAKE_BINARY_DIR}/wineprefix_exe
                 $<TARGET_FILE:${PW_TEST_TARGET}>)
set_tests_properties(${PW_TEST_NAME}_own PROPERTIES
  ENVIRONMENT "PW_OWN_PREFIX=1;PW_SCREEN=1024x768x24" TIMEOUT 900 RESOURCE_LOCK wineprefix_exe
  FIXTURES_REQUIRED "inn2;download_set")
add_dependencies(${PW_TEST_TARGET} pellwk)
