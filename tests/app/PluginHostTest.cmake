# The test plug-in, built as an outside author would: MinGW, a .def file, the public
# header only. tp.pwplugin has every export; tpnone.pwplugin has none.
set(PW_PLUGIN_OUT ${CMAKE_BINARY_DIR}/testdata/plugins)
add_library(tp_plugin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/app/plugin/tp.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app/plugin/tp.def)
add_library(tpnone_plugin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/app/plugin/tp.cpp)
target_compile_definitions(tpnone_plugin PRIVATE TP_NO_EXPORTS)
foreach(t tp_plugin tpnone_plugin)
  string(REPLACE "_plugin" "" stem ${t})
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${t} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ".pwplugin"
                        RUNTIME_OUTPUT_DIRECTORY ${PW_PLUGIN_OUT} LIBRARY_OUTPUT_DIRECTORY ${PW_PLUGIN_OUT})
endforeach()
add_dependencies(${PW_TEST_TARGET} tp_plugin tpnone_plugin)
# The acceptance runs start pellwk.exe: a prefix and display of their own, as the other
# program-run tests.
add_test(NAME ${PW_TEST_NAME}_own
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/foundation/small_display.sh ${CMAKE_BINARY_DIR}/wineprefix_exe
                 $<TARGET_FILE:${PW_TEST_TARGET}>)
set_tests_properties(${PW_TEST_NAME}_own PROPERTIES
  ENVIRONMENT "PW_OWN_PREFIX=1;PW_SCREEN=1024x768x24" TIMEOUT 600 RESOURCE_LOCK wineprefix_exe)
add_dependencies(${PW_TEST_TARGET} pellwk)
# Two single-part pictures in pellwick.plugins, for the viewer runs; the _own run also
# fetches the ten-part set of the downloader's INN2 test.
set(PW_PLUGIN_PICS ${CMAKE_BINARY_DIR}/testdata/pluginpictures)
add_test(NAME ${PW_TEST_NAME}_feed COMMAND bash -c
  "/usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/plugin/make_picture_set.py ${PW_PLUGIN_PICS} pellwick.plugins && ${CMAKE_SOURCE_DIR}/tests/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 pellwick.plugins ${PW_PLUGIN_PICS}/article1.txt ${PW_PLUGIN_PICS}/article2.txt")
set_tests_properties(${PW_TEST_NAME}_feed PROPERTIES FIXTURES_REQUIRED inn2 FIXTURES_SETUP plugin_pictures)
set_tests_properties(${PW_TEST_NAME}_own PROPERTIES FIXTURES_REQUIRED "inn2;download_set;plugin_pictures")
