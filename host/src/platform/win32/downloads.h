// Downloads of one web view, through the engine's own download events
// (ICoreWebView2_4): each is handed to the host for a file of its own in the
// download folder, the engine's own download window kept shut, and the host
// is told when it ends. Only the download the user's click in the top-level
// document asked for goes ahead, once per click: the engine raises a frame's
// navigations apart (FrameNavigationStarting), so a download that no
// top-level navigation of the user's came before is a frame's or a script's,
// and is refused before it has a file.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// Main thread only, before the view's first navigation. keep holds what the
// handlers point at, for as long as the view's owner keeps the view. An
// engine without the download events keeps its own handling (S_OK).
// The user's Downloads folder; the profile's Downloads folder, made if
// missing, when the system names none.
std::string user_download_folder();

HRESULT watch_downloads(ICoreWebView2* view, platform::DownloadEvents events, std::shared_ptr<void>& keep);

}  // namespace quadrel::win32
