# A ten-part yEnc set made by uuenview, posted once the private news server runs, and a
# 96 KiB tmpfs of this test's own for the full-disk case.
set(PW_DL_SET ${CMAKE_BINARY_DIR}/testdata/downloadset)
set(PW_DL_ARTICLES "")
foreach(i RANGE 1 10)
  list(APPEND PW_DL_ARTICLES ${PW_DL_SET}/article${i}.txt)
endforeach()
string(REPLACE ";" " " PW_DL_ARTICLES "${PW_DL_ARTICLES}")
add_test(NAME engine_DownloaderInn_feed COMMAND bash -c
  "/usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_download_set.py ${PW_DL_SET} pellwick.download && ${CMAKE_SOURCE_DIR}/tests/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 pellwick.download ${PW_DL_ARTICLES}")
set_tests_properties(engine_DownloaderInn_feed PROPERTIES FIXTURES_REQUIRED inn2 FIXTURES_SETUP download_set)
add_test(NAME engine_fixture_dlsmalldisk_up
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh up ${CMAKE_BINARY_DIR}/testdata/dlsmalldisk)
set_tests_properties(engine_fixture_dlsmalldisk_up PROPERTIES FIXTURES_SETUP dlsmalldisk)
add_test(NAME engine_fixture_dlsmalldisk_down
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/decode/fixtures/small_disk.sh down ${CMAKE_BINARY_DIR}/testdata/dlsmalldisk)
set_tests_properties(engine_fixture_dlsmalldisk_down PROPERTIES FIXTURES_CLEANUP dlsmalldisk)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;download_set;dlsmalldisk")
