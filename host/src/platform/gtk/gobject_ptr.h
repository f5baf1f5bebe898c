// Ownership of GLib handles, so that an early return never leaks one.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quadrel::gtk {

// Gives up one reference, so the pointer must be handed a reference of its own; a borrowed object
// would be released too early.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// For memory from GLib's allocator; g_free accepts null.
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Frees the strings as well as the array, so it must not hold an array of borrowed strings.
struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

}  // namespace quadrel::gtk
