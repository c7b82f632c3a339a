# The ten-part yEnc set of the downloader's own INN2 test, fetched here through a session.
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2;download_set")
