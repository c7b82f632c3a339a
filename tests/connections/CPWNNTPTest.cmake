# The refused-certificate case talks to the TLS fixture's servers.
include(${CMAKE_CURRENT_SOURCE_DIR}/connections/TlsServers.cmake)
