// Files the Windows build compiles into the executable (written by CMake):
// the page's interface and dialog scripts shared with Linux, the bridge's
// relay for this engine, and the boot page as it is served.
#pragma once

#include <string_view>

namespace quadrel::win32::embedded {

std::string_view page_interface_js();
std::string_view page_dialogs_js();
std::string_view page_permissions_js();
std::string_view webview_relay_js();
std::string_view boot_page_html();

}  // namespace quadrel::win32::embedded
