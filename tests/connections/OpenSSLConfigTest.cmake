# The marker module a planted OpenSSL configuration names, built beside the tests.
if(NOT TARGET pw_marker_provider)
  add_library(pw_marker_provider SHARED ${CMAKE_CURRENT_LIST_DIR}/marker_provider/marker_provider.c)
  set_target_properties(pw_marker_provider PROPERTIES PREFIX "" OUTPUT_NAME "pw_marker_provider")
endif()
add_dependencies(${PW_TEST_TARGET} pw_marker_provider)
