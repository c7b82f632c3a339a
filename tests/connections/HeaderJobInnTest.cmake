# A few hundred articles in pellwick.headers, and twenty in pellwick.expire whose
# first five are expired (cancelled, group renumbered) between the two halves of the
# expiry test, together with five new ones.
set(PW_HJ_DATA ${CMAKE_BINARY_DIR}/testdata/headerjob)
set(PW_HJ_ARTICLES ${CMAKE_CURRENT_SOURCE_DIR}/support/news_articles.py)
set(PW_HJ_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/support/inn2_fixture.sh)
add_test(NAME connections_HeaderJobInn_feed COMMAND bash -c
  "rm -rf ${PW_HJ_DATA} && python3 ${PW_HJ_ARTICLES} pellwick.headers 300 ${PW_HJ_DATA}/headers hj 0 && ${PW_HJ_FIXTURE} post ${CMAKE_BINARY_DIR}/inn2 pellwick.headers ${PW_HJ_DATA}/headers/*.txt && python3 ${PW_HJ_ARTICLES} pellwick.expire 20 ${PW_HJ_DATA}/expire hx 0 && ${PW_HJ_FIXTURE} post ${CMAKE_BINARY_DIR}/inn2 pellwick.expire ${PW_HJ_DATA}/expire/*.txt")
set_tests_properties(connections_HeaderJobInn_feed PROPERTIES FIXTURES_REQUIRED inn2
                     FIXTURES_SETUP headerjob_articles)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;headerjob_articles")

# The expiry test in two runs of the same executable around the server's expiry.
add_test(NAME ${PW_TEST_NAME}_expire1 COMMAND ${PW_TEST_TARGET} --gtest_filter=*ExpiredArticles*)
set_tests_properties(${PW_TEST_NAME}_expire1 PROPERTIES ENVIRONMENT "PW_HEADERJOB_PHASE=1"
                     FIXTURES_REQUIRED "inn2;headerjob_articles" FIXTURES_SETUP headerjob_expire1 TIMEOUT 120)
add_test(NAME connections_HeaderJobInn_expire COMMAND bash -c
  "python3 ${PW_HJ_ARTICLES} pellwick.expire 5 ${PW_HJ_DATA}/expire-new hx 20 && ${PW_HJ_FIXTURE} post ${CMAKE_BINARY_DIR}/inn2 pellwick.expire ${PW_HJ_DATA}/expire-new/*.txt && ${PW_HJ_FIXTURE} expire ${CMAKE_BINARY_DIR}/inn2 pellwick.expire '<hx-1@pellwick.test>' '<hx-2@pellwick.test>' '<hx-3@pellwick.test>' '<hx-4@pellwick.test>' '<hx-5@pellwick.test>'")
set_tests_properties(connections_HeaderJobInn_expire PROPERTIES FIXTURES_REQUIRED "inn2;headerjob_expire1"
                     FIXTURES_SETUP headerjob_expired)
add_test(NAME ${PW_TEST_NAME}_expire2 COMMAND ${PW_TEST_TARGET} --gtest_filter=*ExpiredArticles*)
set_tests_properties(${PW_TEST_NAME}_expire2 PROPERTIES ENVIRONMENT "PW_HEADERJOB_PHASE=2"
                     FIXTURES_REQUIRED "inn2;headerjob_expired" TIMEOUT 120)
