# Posting from a session and logging on, against the private INN2 server (its plain port
# and its login port).
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "inn2")
