/*
 * Puts one tray icon on the session bus and keeps it known to the desktop's watcher. publish()
 * exports the object and takes the bus name; register_with() then announces that name, and once
 * the watcher accepts it, a name watch announces it again to each new owner. Host clicks come in
 * through on_method_call() and leave as TrayEvents, while property reads are answered from
 * properties_, whose pixmaps set_icon_pixmaps() can replace. The D-Bus callbacks hold a raw
 * pointer to the item, so the destructor has to end the watch and the export.
 */
#include "platform/gtk/tray/status_notifier_item.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/gtk/tray/status_notifier_watcher.h"
#include "platform/gtk/wayland_activation.h"

namespace quadrel::gtk {
namespace {

constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
// Hosts fall back to this themed icon when the item has no pixmap.
constexpr const char* FALLBACK_ICON_NAME = "application-x-executable";
// Wire values of the bus's RequestName call, fixed by the D-Bus specification. Without queueing, a
// name that is taken is refused at once instead of being granted at some later time.
constexpr guint32 DBUS_NAME_FLAG_DO_NOT_QUEUE = 4;
constexpr guint32 DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER = 1;
constexpr guint32 DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER = 4;

// GDBus checks incoming calls and property reads against this description before the handlers run.
// A type changed here must also change in on_method_call() or on_get_property(), and a member
// missing here never reaches them.
constexpr const char* INTROSPECTION = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The XML is parsed on the first call only. The result is borrowed from the static node, so
// callers must not unref it.
GDBusInterfaceInfo* interface_info() {
    static const GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr));
    return g_dbus_node_info_lookup_interface(node.get(), ITEM_INTERFACE);
}

// An empty array has no element to take a type from, so the element type is given. The value is
// floating, and whoever receives it takes it over.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::string next_bus_name() {
    // One name per item of this process, as hosts expect: the interface name,
    // the process id and a running number.
    static std::atomic<int> counter{0};
    // In process 4242 the first item gets org.kde.StatusNotifierItem-4242-1 and the next one ends
    // in -2.
    return std::string(ITEM_INTERFACE) + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// Only stores state and takes its own reference to the connection. The bus calls that can fail are
// left to publish(), which can report an error.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, StatusNotifierItemProperties properties,
                                       EventHandler on_event)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      properties_(std::move(properties)),
      on_event_(std::move(on_event)),
      bus_name_(next_bus_name()) {}

// Each step is guarded by its own field, so an item that publish() gave up halfway is undone only
// as far as it got. The watch ends first, so no watcher report can reach an item being destroyed.
// ReleaseName has no callback: nothing waits for its answer.
StatusNotifierItem::~StatusNotifierItem() {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (owns_name_)
        g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::publish(GDBusConnection* bus,
                                                                         StatusNotifierItemProperties properties,
                                                                         EventHandler on_event) {
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, std::move(properties), std::move(on_event)));
    // The object is exported before the name is taken, so a host that sees the name can already
    // call the item. If the name is refused, destroying the item removes the object again.
    QUADREL_TRY(item->export_object());
    QUADREL_TRY(item->own_name());
    return item;
}

// Call this once per item, as watch_id_ has room for a single watch. The callback captures the
// item itself and cannot be cancelled by the destructor.
void StatusNotifierItem::register_with(const std::string& watcher, std::function<void(Status)> registered) {
    register_with_watcher(bus_.get(), watcher, bus_name_,
                          [this, watcher, registered = std::move(registered)](Status answer) {
                              if (answer) {
                                  // Must be set before the watch starts: the watch first reports
                                  // the present owner, and without this value
                                  // on_watcher_appeared() would register the item a second time.
                                  registered_with_ = watcher;
                                  watch_watcher();
                              }
                              registered(std::move(answer));
                          });
}

// NewIcon carries no image. A host that hears it asks for the properties, and on_get_property()
// answers from the value stored here; a null or empty value brings back the fallback icon.
void StatusNotifierItem::set_icon_pixmaps(GVariantPtr pixmaps) {
    properties_.icon_pixmaps = std::move(pixmaps);
    g_dbus_connection_emit_signal(bus_.get(), nullptr, ITEM_PATH, ITEM_INTERFACE, "NewIcon", nullptr, nullptr);
}

Status StatusNotifierItem::export_object() {
    // There is no setter because every property in INTROSPECTION is read-only.
    static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
    GError* raw_error = nullptr;
    object_id_ = g_dbus_connection_register_object(bus_.get(), ITEM_PATH, interface_info(), &vtable, this, nullptr,
                                                   &raw_error);
    GErrorPtr error(raw_error);
    // GDBus uses zero only for a failed registration, which is also why the destructor can test
    // object_id_ for it.
    if (object_id_ == 0) return Erro{std::string(ITEM_PATH) + ": " + dbus_error_text(error.get())};
    return {};
}

// Blocks the main thread until the bus answers, so publish() can return a final result. Reply 1
// (primary owner) and reply 4 (this connection already has the name) count as success; reply 3,
// the name belongs to someone else, becomes an error.
Status StatusNotifierItem::own_name() {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!reply) return Erro{bus_name_ + ": " + dbus_error_text(error.get())};
    guint32 result = 0;
    g_variant_get(reply.get(), "(u)", &result);
    if (result != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && result != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER)
        return Erro{bus_name_ + ": o nome já pertence a outro programa"};
    // Set only after a granted request, so the destructor never releases a name it did not get.
    owns_name_ = true;
    return {};
}

void StatusNotifierItem::watch_watcher() {
    watch_id_ = g_bus_watch_name_on_connection(bus_.get(), WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

// Say the item was registered with :1.20. The first report names :1.20 and is ignored; after a
// panel restart the owner is :1.57, which differs, so the item is registered there.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // The first report names the watcher the item was just registered with;
    // any other owner is a restarted panel that has never heard of the item.
    if (self->registered_with_ == owner) return;
    self->registered_with_ = owner;
    register_with_watcher_async(self->bus_.get(), owner, self->bus_name_);
}

// Without clearing, a watcher that gives up the name and takes it again on the same connection
// would look like the one already registered with, and the item would not be announced again.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<StatusNotifierItem*>(data)->registered_with_.clear();
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // A host sends the token it got for the click just before Activate or a
    // menu entry: the window that click brings up may then come forward.
    if (std::strcmp(method, "ProvideXdgActivationToken") == 0) {
        // The string is borrowed from parameters and valid only during this call.
        const char* token = nullptr;
        g_variant_get(parameters, "(&s)", &token);
        use_activation_token(token);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    using platform::TrayEvent;
    // Stays empty for ContextMenu and Scroll, which are answered but raise no event. The click
    // coordinates are dropped.
    std::optional<TrayEvent> event;
    if (std::strcmp(method, "Activate") == 0)
        event = TrayEvent{TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::State::Released};
    else if (std::strcmp(method, "SecondaryActivate") == 0)
        event = TrayEvent{TrayEvent::Kind::Click, TrayEvent::Button::Middle, TrayEvent::State::Released};
    // ContextMenu never comes while ItemIsMenu is false and Menu is set (the
    // host shows the exported menu itself); Scroll means nothing here.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The host already has its answer on the way, so it does not wait for whatever the handler
    // does.
    if (event && self->on_event_) self->on_event_(*event);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const StatusNotifierItemProperties& p = self->properties_;
    // Decides IconName and IconPixmap together, so a host gets either the pixmaps or the fallback
    // name. A null value and an empty array count the same.
    const bool has_pixmaps = p.icon_pixmaps && g_variant_n_children(p.icon_pixmaps.get()) > 0;
    const std::string_view name = property;

    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(p.id.c_str());
    if (name == "Title") return g_variant_new_string(p.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string(has_pixmaps ? "" : FALLBACK_ICON_NAME);
    // GDBus releases the value it is given. The stored pixmaps therefore need an extra reference,
    // while the newly made floating values in the other branches do not.
    if (name == "IconPixmap") return has_pixmaps ? g_variant_ref(p.icon_pixmaps.get()) : no_pixmaps();
    if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    // The four parts are icon name, icon pixmaps, title and description; only the title is filled.
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), p.title.c_str(), "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(p.item_is_menu);
    if (name == "Menu") return g_variant_new_object_path(p.menu_path.c_str());
    // Reached only if INTROSPECTION lists a property that has no branch above. A null return must
    // come with an error set.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Propriedade desconhecida: %s", property);
    return nullptr;
}

}  // namespace quadrel::gtk
