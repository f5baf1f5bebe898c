// Serves the embedded boot page on the window layer's own scheme, so it is a
// secure context and needs no file on disk.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>

namespace quadrel::gtk {

// brotli points at the compressed page; it must live as long as the process.
void register_boot_scheme(WebKitWebContext* context, const unsigned char* brotli, std::size_t size);

}  // namespace quadrel::gtk
