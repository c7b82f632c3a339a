target_sources(${PW_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DialogUtilsTest.rc)
set_tests_properties(${PW_TEST_NAME} PROPERTIES ENVIRONMENT "PW_EXPECT_DISPLAY_HEIGHT=1024")
# The font rule on a display under 600 pixels: the font tests again on a 640 x 480
# screen, in a Wine session of their own (its first run makes that prefix).
add_test(NAME ${PW_TEST_NAME}_480
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/small_display.sh ${CMAKE_BINARY_DIR}/wineprefix480
                 $<TARGET_FILE:${PW_TEST_TARGET}> --gtest_filter=*DialogFont*)
set_tests_properties(${PW_TEST_NAME}_480 PROPERTIES
  ENVIRONMENT "PW_EXPECT_DISPLAY_HEIGHT=480" TIMEOUT 600 RESOURCE_LOCK wineprefix480)
