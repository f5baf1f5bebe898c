// The boot page on Windows: served from memory on an address of the
// program's own, a secure origin no network ever answers, since every
// request to it is answered by the view itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

inline constexpr std::string_view BOOT_ORIGIN = "https://quadrel.localhost";

// The window's start page at the boot origin.
std::string boot_page_url(std::string_view page);
// Whether url is a document of the boot origin.
bool is_boot_page(std::string_view url);

// Answers every request to the boot origin: the page for GET of "/" or of
// "/index.html", 404 for anything else. Main thread.
HRESULT serve_boot_page(ICoreWebView2* view, ICoreWebView2Environment* environment, std::string_view html);

}  // namespace quadrel::win32
