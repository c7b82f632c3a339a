# These tests take the program's named cache mutex ("PW_2.0_CACHE"), which the mutex's own
# tests expect to find free: they run alone.
set_tests_properties(${PW_TEST_NAME} PROPERTIES RUN_SERIAL TRUE)
