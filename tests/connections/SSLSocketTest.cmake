include(${CMAKE_CURRENT_SOURCE_DIR}/connections/TlsServers.cmake)
