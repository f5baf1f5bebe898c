// Ownership of the GVariant and D-Bus handles the tray holds.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace quadrel::gtk {

struct GVariantUnref {
    void operator()(GVariant* value) const {
        if (value) g_variant_unref(value);
    }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes a new value, floating or not, into ownership.
inline GVariantPtr own_variant(GVariant* value) { return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr); }

struct GDBusNodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const {
        if (info) g_dbus_node_info_unref(info);
    }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

}  // namespace quadrel::gtk
