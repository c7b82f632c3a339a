target_sources(${PW_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DoctorPartwellTest.rc)
