# The test reads the version resource of its own executable.
target_sources(${PW_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PWVersionTest.rc)
