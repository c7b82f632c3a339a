# pellwk.exe finds a running copy by its window class and keeps its settings under the
# one product key, so these runs get a Wine prefix (and display) of their own, shared
# only with the other program-run tests under the same lock. In the common prefix the
# executable skips itself.
add_test(NAME ${PW_TEST_NAME}_own
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/foundation/small_display.sh ${CMAKE_BINARY_DIR}/wineprefix_exe
                 $<TARGET_FILE:${PW_TEST_TARGET}>)
set_tests_properties(${PW_TEST_NAME}_own PROPERTIES
  ENVIRONMENT "PW_OWN_PREFIX=1;PW_SCREEN=1024x768x24" TIMEOUT 600 RESOURCE_LOCK wineprefix_exe)
add_dependencies(${PW_TEST_TARGET} pellwk)
# The hand-over of an .nzb downloads the ten-part set of the downloader's INN2 test.
set_tests_properties(${PW_TEST_NAME}_own PROPERTIES FIXTURES_REQUIRED "inn2;download_set")
