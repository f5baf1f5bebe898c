// The transport between page script and host on Windows: the page's
// interface and the relay injected into every top-level document, calls
// arriving as the web view's messages, answered by messages posted back.
// A call's origin is the address the engine reports for the message's
// document, never one the page writes; frames' messages never reach the web
// view's handler, and the relay stays silent in a frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/interface_pagina.h"
#include "platform/platform.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

using PageCallSink = std::function<void(platform::PageCall)>;

// Who made a call, from the address of the document the engine reports.
platform::PageOrigin attribute_origin(std::string_view source);

// Main thread; the sink runs on it. Answers reach the view while `keep`
// (set here) is held: the view's owner drops it when the view goes.
HRESULT install_page_bridge(ICoreWebView2* view, std::string window_label, PageCallSink sink,
                            const IdentidadePagina& identity, std::shared_ptr<void>& keep);

}  // namespace quadrel::win32
