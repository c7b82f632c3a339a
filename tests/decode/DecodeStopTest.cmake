# The decoders open part files without sharing: tests that read the same fixture parts
# take turns, or one of them finds a part locked and calls its set damaged.
set_tests_properties(${PW_TEST_NAME} PROPERTIES FIXTURES_REQUIRED "decodesets;uubommasets"
                     RESOURCE_LOCK "decodeparts;uubommaparts")
