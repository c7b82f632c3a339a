# Three articles in pellwick.test, fed once the private news server runs.
set(PW_NNTP_ARTICLES ${CMAKE_BINARY_DIR}/testdata/nntp)
foreach(n 1 2 3)
  file(WRITE ${PW_NNTP_ARTICLES}/article${n}.txt
    "Path: pellwick.test\nFrom: Tester <tester@pellwick.test>\nNewsgroups: pellwick.test\nSubject: connection test ${n}\nMessage-ID: <nntp-conn-${n}@pellwick.test>\nDate: Thu, 17 Dec 2026 05:00:0${n} +0000\n\nbody ${n}\n")
endforeach()
add_test(NAME connections_CPWNNTPInn_feed COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/inn2_fixture.sh post
         ${CMAKE_BINARY_DIR}/inn2 pellwick.test ${PW_NNTP_ARTICLES}/article1.txt
         ${PW_NNTP_ARTICLES}/article2.txt ${PW_NNTP_ARTICLES}/article3.txt)
set_tests_properties(connections_CPWNNTPInn_feed PROPERTIES FIXTURES_REQUIRED inn2
                     FIXTURES_SETUP nntp_inn_articles)
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;nntp_inn_articles")
