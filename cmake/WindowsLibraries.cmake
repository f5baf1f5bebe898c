# The libraries of the Windows build, all from Debian: libsodium cross-built
# and cpp-httplib's header taken from their source packages into this build
# folder (once, scripts/windows-deps.sh), and nlohmann-json's headers from the
# Linux package, seen through a folder of their own so that nothing else of
# /usr/include reaches the Windows compiler.
set(QUADREL_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps)

set(sodium_prefix ${QUADREL_WINDOWS_DEPS}/libsodium)
set(header_only ${QUADREL_WINDOWS_DEPS}/include)
if(NOT EXISTS ${sodium_prefix}/lib/libsodium.a OR NOT EXISTS ${header_only}/httplib.h)
  message(STATUS "Preparing libsodium and cpp-httplib from Debian's source packages")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-deps.sh ${CMAKE_BINARY_DIR}
                  RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "the Windows libraries could not be prepared (scripts/windows-deps.sh)")
  endif()
endif()
add_library(quadrel::sodium STATIC IMPORTED)
set_target_properties(quadrel::sodium PROPERTIES
  IMPORTED_LOCATION ${sodium_prefix}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${sodium_prefix}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "/usr/include/nlohmann is missing (Debian package nlohmann-json3-dev)")
endif()
file(CREATE_LINK /usr/include/nlohmann ${header_only}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})
