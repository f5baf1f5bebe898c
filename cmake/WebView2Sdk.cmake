# The WebView2 SDK for the Windows build: the NuGet package
# Microsoft.Web.WebView2, restored by the .NET SDK's own restore into this
# build folder once (nothing of it is committed), and made to compile with
# MinGW-w64:
#   - cmake/webview2/shim: EventToken.h under the name the SDK spells, and the
#     part of WRL's implements.h that WebView2EnvironmentOptions.h uses;
#   - <build>/deps/webview2/include/webview2_uuids.h, written here from the
#     IIDs in WebView2.h: MinGW's __uuidof (so IID_PPV_ARGS and ComPtr::As)
#     knows only the interfaces declared to it.
# Gives quadrel::webview2 (the headers; include "platform/win32/webview2_sdk.h"
# rather than the SDK's own), QUADREL_WEBVIEW2_LOADER, the x64 loader DLL
# that ships beside the executable, and QUADREL_WEBVIEW2_HEADER (WebView2.h).
set(QUADREL_WEBVIEW2_VERSION 1.0.3719.77)

set(webview2_dir ${QUADREL_WINDOWS_DEPS}/webview2)
set(webview2_package ${webview2_dir}/packages/microsoft.web.webview2/${QUADREL_WEBVIEW2_VERSION})
set(webview2_sdk_include ${webview2_package}/build/native/include)
set(QUADREL_WEBVIEW2_HEADER ${webview2_sdk_include}/WebView2.h CACHE INTERNAL "The WebView2 SDK's main header")
set(QUADREL_WEBVIEW2_LOADER ${webview2_package}/build/native/x64/WebView2Loader.dll)

if(NOT EXISTS ${webview2_sdk_include}/WebView2.h OR NOT EXISTS ${QUADREL_WEBVIEW2_LOADER})
  find_program(DOTNET_EXECUTABLE dotnet)
  if(NOT DOTNET_EXECUTABLE)
    message(FATAL_ERROR "the WebView2 SDK is restored with the .NET SDK, and dotnet is not on PATH")
  endif()
  message(STATUS "Restoring the WebView2 SDK ${QUADREL_WEBVIEW2_VERSION} from NuGet")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2/webview2-sdk.csproj.in ${webview2_dir}/webview2-sdk.csproj @ONLY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            ${DOTNET_EXECUTABLE} restore ${webview2_dir}/webview2-sdk.csproj --packages ${webview2_dir}/packages
    RESULT_VARIABLE restore_result)
  if(NOT restore_result EQUAL 0 OR NOT EXISTS ${webview2_sdk_include}/WebView2.h)
    message(FATAL_ERROR "the WebView2 SDK ${QUADREL_WEBVIEW2_VERSION} could not be restored (dotnet restore)")
  endif()
endif()

set(webview2_generated ${webview2_dir}/include)
set(webview2_uuids ${webview2_generated}/webview2_uuids.h)
if(NOT EXISTS ${webview2_uuids} OR ${webview2_sdk_include}/WebView2.h IS_NEWER_THAN ${webview2_uuids})
  file(READ ${webview2_sdk_include}/WebView2.h webview2_header)
  # EXTERN_C __declspec(selectany) const IID IID_Name = {0x..,0x..,0x..,{0x..,...}};
  string(REGEX MATCHALL "const IID IID_[A-Za-z0-9_]+ = {0x[0-9A-Fa-f]+,0x[0-9A-Fa-f]+,0x[0-9A-Fa-f]+,{[0-9A-Fa-fx,]+}}"
         webview2_iids "${webview2_header}")
  list(LENGTH webview2_iids webview2_iid_count)
  if(webview2_iid_count LESS 100)
    message(FATAL_ERROR "WebView2.h: only ${webview2_iid_count} interface IIDs found; has the header's form changed?")
  endif()
  set(uuids "// Written by cmake/WebView2Sdk.cmake from WebView2.h ${QUADREL_WEBVIEW2_VERSION}: every interface's IID\n// declared to MinGW's __uuidof.\n#pragma once\n#include <_mingw.h>\n\n")
  foreach(iid IN LISTS webview2_iids)
    string(REGEX REPLACE "^const IID IID_([A-Za-z0-9_]+) = {(0x[0-9A-Fa-f]+),(0x[0-9A-Fa-f]+),(0x[0-9A-Fa-f]+),{([0-9A-Fa-fx,]+)}}$"
           "__CRT_UUID_DECL(\\1, \\2, \\3, \\4, \\5)\n" line "${iid}")
    string(APPEND uuids "${line}")
  endforeach()
  file(WRITE ${webview2_uuids} "${uuids}")
  message(STATUS "WebView2 SDK: ${webview2_iid_count} interfaces declared to __uuidof")
endif()

add_library(quadrel::webview2 INTERFACE IMPORTED GLOBAL)
# As system headers: the SDK's own warnings are not the program's.
set_target_properties(quadrel::webview2 PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/webview2/shim;${webview2_sdk_include};${webview2_generated}"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/webview2/shim;${webview2_sdk_include};${webview2_generated}")
