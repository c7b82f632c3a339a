# The demo (scripts/demo.sh) run unattended with the close switch, each case with its own
# news server, Wine prefix, HOME and Xvfb screen under build/demo-test/CASE
# (tests/scripts/demo_run_test.sh): the README's corpus, the main-road corpus twice from a
# group list (the second run downloads nothing), and the main-road corpus from an NZB file.
foreach(pw_case demo mainroad-close mainroad-nzb-close)
  add_test(NAME demo_run_${pw_case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_run_test.sh ${CMAKE_BINARY_DIR} ${pw_case})
  # One at a time: two demos starting together could pick the same free X display.
  set_tests_properties(demo_run_${pw_case} PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77 RESOURCE_LOCK demo_run
    FAIL_REGULAR_EXPRESSION "FAILED:" ENVIRONMENT "PW_UNATTENDED_CLOSE=1")
endforeach()
# A --dir that reaches outside the build folder is refused before anything is emptied.
add_test(NAME demo_dir_confined COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_dir_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(demo_dir_confined PROPERTIES TIMEOUT 900 RESOURCE_LOCK demo_run FAIL_REGULAR_EXPRESSION "FAILED:")
# An unattended demo whose program ends without decoding the corpus fails.
add_test(NAME demo_fail_reported COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_fail_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(demo_fail_reported PROPERTIES TIMEOUT 900 RESOURCE_LOCK demo_run FAIL_REGULAR_EXPRESSION "FAILED:")
# The set-up tool's server element, and its failure when there is no server to write.
add_test(NAME demo_setup_server COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo_setup_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(demo_setup_server PROPERTIES TIMEOUT 600 FAIL_REGULAR_EXPRESSION "FAILED:")
