# The main window is sized by the display's lines: the screenshot test again on a
# 640 x 480 screen, in a Wine session of its own.
add_test(NAME ${PW_TEST_NAME}_480
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/foundation/small_display.sh ${CMAKE_BINARY_DIR}/wineprefix480
                 $<TARGET_FILE:${PW_TEST_TARGET}> --gtest_filter=*Screenshot*)
set_tests_properties(${PW_TEST_NAME}_480 PROPERTIES
  ENVIRONMENT "PW_EXPECT_DISPLAY_HEIGHT=480" TIMEOUT 600 RESOURCE_LOCK wineprefix480)

# A post editor opened from the main window is checked for keyboard focus, which belongs
# to the foreground window of the shared test display: no other test runs beside it.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
