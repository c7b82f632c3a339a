# The stored-RAR writer and the temporary folders of the test support.
target_link_libraries(${PW_BENCH_TARGET} PRIVATE pw_testsupport)
