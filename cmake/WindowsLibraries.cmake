# The libraries of the Windows build, all from Debian: libsodium cross-built
# from its source package into this build folder (once), and the header-only
# ones from the Linux packages, seen through a folder of their own so that
# nothing else of /usr/include reaches the Windows compiler.
set(QUADREL_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps)

set(sodium_prefix ${QUADREL_WINDOWS_DEPS}/libsodium)
if(NOT EXISTS ${sodium_prefix}/lib/libsodium.a)
  message(STATUS "Cross-building libsodium from Debian's source package")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-libsodium.sh ${CMAKE_BINARY_DIR}
                  RESULT_VARIABLE sodium_result)
  if(NOT sodium_result EQUAL 0)
    message(FATAL_ERROR "libsodium could not be built for Windows")
  endif()
endif()
add_library(quadrel::sodium STATIC IMPORTED)
set_target_properties(quadrel::sodium PROPERTIES
  IMPORTED_LOCATION ${sodium_prefix}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${sodium_prefix}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

set(header_only ${QUADREL_WINDOWS_DEPS}/include)
file(MAKE_DIRECTORY ${header_only})
foreach(entry nlohmann httplib.h)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing (Debian packages nlohmann-json3-dev, libcpp-httplib-dev)")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${header_only}/${entry} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})
