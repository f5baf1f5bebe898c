/*
 * Wraps byte arrays linked into the program, each with its separate size, as string views, so
 * callers read the embedded files without a copy.
 */
#include "platform/win32/embedded.h"

#include <cstddef>

namespace quadrel::win32::embedded {
namespace files {
// Declared without a bound, the array has no sizeof here, hence the size constant beside it.
extern const unsigned char page_interface_js[];
extern const std::size_t page_interface_js_size;
extern const unsigned char page_dialogs_js[];
extern const std::size_t page_dialogs_js_size;
extern const unsigned char page_permissions_js[];
extern const std::size_t page_permissions_js_size;
extern const unsigned char webview_relay_js[];
extern const std::size_t webview_relay_js_size;
extern const unsigned char boot_page_html[];
extern const std::size_t boot_page_html_size;
}  // namespace files

namespace {
// The length comes from size, not from a terminator, so callers must not treat data() as a C
// string. The arrays have static storage, so the views stay valid for the whole run.
std::string_view text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
}  // namespace

std::string_view page_interface_js() { return text(files::page_interface_js, files::page_interface_js_size); }
std::string_view page_dialogs_js() { return text(files::page_dialogs_js, files::page_dialogs_js_size); }
std::string_view page_permissions_js() {
    return text(files::page_permissions_js, files::page_permissions_js_size);
}
std::string_view webview_relay_js() { return text(files::webview_relay_js, files::webview_relay_js_size); }
std::string_view boot_page_html() { return text(files::boot_page_html, files::boot_page_html_size); }

}  // namespace quadrel::win32::embedded
