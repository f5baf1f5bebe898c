// The transport between page script and host: a reply-capable script message
// handler that exists only in an isolated world, fed by a top-frame-only
// relay. Calls are attributed by the engine, never by what the page claims.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "bridge/interface_pagina.h"
#include "platform/platform.h"

namespace quadrel::gtk {

using PageCallSink = std::function<void(platform::PageCall)>;

// Sets up the content manager of one window's web view. The sink runs on the
// main thread; the view must outlive the manager's signal connection. The
// identity is what QuadrelHost.version and .platform say.
void install_page_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                         std::string window_label, PageCallSink sink, const IdentidadePagina& identity);

}  // namespace quadrel::gtk
