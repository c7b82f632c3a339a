# A three-part yEnc set made by uuenview, posted once the private news server runs.
set(PW_ARTICLE_SET ${CMAKE_BINARY_DIR}/testdata/articleset)
add_test(NAME engine_ArticleDownloadInn_feed COMMAND bash -c
  "/usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_article_set.py ${PW_ARTICLE_SET} alt.binaries.pellwick && ${CMAKE_SOURCE_DIR}/tests/support/inn2_fixture.sh post ${CMAKE_BINARY_DIR}/inn2 alt.binaries.pellwick ${PW_ARTICLE_SET}/article1.txt ${PW_ARTICLE_SET}/article2.txt ${PW_ARTICLE_SET}/article3.txt")
set_tests_properties(engine_ArticleDownloadInn_feed PROPERTIES FIXTURES_REQUIRED inn2
                     FIXTURES_SETUP article_set)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;article_set")
