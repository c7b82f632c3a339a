# The ten-part yEnc set of the downloader's own INN2 test, fetched here through a session,
# and in a group of its own a one-article MIME post (uuenview -a -b) and a four-part yEnc
# set whose articles carry "Lines:" headers, and one plain-text article for View Text.
set(PW_SD_SETS ${CMAKE_BINARY_DIR}/testdata/sessionsets)
add_test(NAME app_SessionDownloadInn_feed COMMAND bash -c
  "/usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/fixtures/make_session_sets.py ${PW_SD_SETS} pellwick.sessiondl && ${CMAKE_CURRENT_SOURCE_DIR}/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 pellwick.sessiondl ${PW_SD_SETS}/article.txt ${PW_SD_SETS}/held1.txt ${PW_SD_SETS}/held2.txt ${PW_SD_SETS}/held3.txt ${PW_SD_SETS}/held4.txt")
set_tests_properties(app_SessionDownloadInn_feed PROPERTIES FIXTURES_REQUIRED inn2 FIXTURES_SETUP session_sets)
set(PW_VT_ARTICLE ${CMAKE_BINARY_DIR}/testdata/viewtext/article.txt)
add_test(NAME app_SessionDownloadInn_viewtext_feed COMMAND bash -c
  "/usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_view_text_article.py ${PW_VT_ARTICLE} pellwick.viewtext && ${CMAKE_SOURCE_DIR}/tests/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 pellwick.viewtext ${PW_VT_ARTICLE}")
set_tests_properties(app_SessionDownloadInn_viewtext_feed PROPERTIES FIXTURES_REQUIRED inn2 FIXTURES_SETUP view_text_article)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;download_set;session_sets;view_text_article")
