# Project-wide helpers.

# Every system library the layers may call; the linker drops what nobody uses.
set(PW_SYSTEM_LIBS ws2_32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 uuid advapi32
    user32 gdi32 gdiplus winmm version crypt32 secur32 rpcrt4 uxtheme)

# Imported dependencies from the cache that scripts/deps.sh fills.
add_library(pw_libarchive STATIC IMPORTED GLOBAL)
set_target_properties(pw_libarchive PROPERTIES
  IMPORTED_LOCATION ${PELLWICK_DEPS}/current-libarchive/lib/libarchive_static.a
  INTERFACE_INCLUDE_DIRECTORIES ${PELLWICK_DEPS}/current-libarchive/include
  INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "bcrypt;advapi32")
set(PW_OPENSSL_DIR ${PELLWICK_DEPS}/current-openssl)
set(PW_OPENSSL_DLLS ${PW_OPENSSL_DIR}/bin/libssl-3-x64.dll ${PW_OPENSSL_DIR}/bin/libcrypto-3-x64.dll)
file(READ ${PELLWICK_DEPS}/current-libarchive/source-dir PW_LIBARCHIVE_SOURCE)
string(STRIP "${PW_LIBARCHIVE_SOURCE}" PW_LIBARCHIVE_SOURCE)

# One static library per layer folder, made of every .cpp/.c in it (sub-folders too).
function(pw_add_layer name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  # The program's entry point belongs to the executable, not to the layer library.
  list(FILTER srcs EXCLUDE REGEX "/WinMain\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/layer_${name}_empty.cpp)
    file(WRITE ${stub} "// layer ${name} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(pw_${name} STATIC ${srcs})
  target_include_directories(pw_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(deps)
  foreach(d ${ARGN})
    list(APPEND deps pw_${d})
  endforeach()
  target_link_libraries(pw_${name} PUBLIC ${deps} ${PW_SYSTEM_LIBS})
  if(name STREQUAL "decode")
    target_link_libraries(pw_${name} PUBLIC pw_libarchive)
  endif()
  if(name STREQUAL "connections")
    # OpenSSL's headers give the TLS layer its types and constants only: the functions
    # are bound at run time from the DLLs, so no import library is linked.
    target_include_directories(pw_${name} PUBLIC ${PW_OPENSSL_DIR}/include)
  endif()
endfunction()

# Copies the OpenSSL DLLs beside the executables so LoadLibrary finds them.
function(pw_copy_runtime_dlls)
  foreach(dll ${PW_OPENSSL_DLLS})
    if(EXISTS ${dll})
      file(COPY ${dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
  endforeach()
endfunction()
