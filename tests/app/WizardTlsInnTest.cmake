# Needs the private news server (its implicit-TLS reader) and the articles of pellwick.test.
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;nntp_inn_articles")
