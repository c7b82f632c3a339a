# About two thousand articles with multi-part subjects in pellwick.sessions.
set(PW_SS_DATA ${CMAKE_BINARY_DIR}/testdata/sessions)
add_test(NAME app_SessionInn_feed COMMAND bash -c
  "rm -rf ${PW_SS_DATA} && python3 ${CMAKE_CURRENT_SOURCE_DIR}/support/news_articles.py pellwick.sessions 2000 ${PW_SS_DATA} ss 0 && ${CMAKE_CURRENT_SOURCE_DIR}/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 pellwick.sessions ${PW_SS_DATA}/*.txt")
set_tests_properties(app_SessionInn_feed PROPERTIES FIXTURES_REQUIRED inn2 FIXTURES_SETUP session_articles TIMEOUT 600)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;session_articles"
                     ENVIRONMENT "PW_SESSION_ARTICLES=${PW_SS_DATA}")
