/*
 * Builds a dbusmenu tree from the wanted items, exports it at the given path and turns activations
 * back into item ids. entries_ links each id to its menu item for both directions: set_checked()
 * searches by id, on_item_activated() by pointer. Separators are not in it, as they can be neither
 * clicked nor checked.
 */
#include "platform/gtk/tray/tray_menu.h"

namespace quadrel::gtk {
namespace {

using platform::TrayMenuItem;

int toggle_state(bool checked) {
    return checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED;
}

// The caller owns the returned reference. Only check items get toggle properties, so plain ones
// show no mark.
DbusmenuMenuitem* new_item(const TrayMenuItem& wanted) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    switch (wanted.kind) {
        case TrayMenuItem::Kind::Separator:
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
            break;
        case TrayMenuItem::Kind::Check:
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, wanted.text.c_str());
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
            dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, toggle_state(wanted.checked));
            break;
        case TrayMenuItem::Kind::Plain:
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, wanted.text.c_str());
            break;
    }
    return item;
}

}  // namespace

TrayMenu::TrayMenu(const std::string& object_path, const std::vector<TrayMenuItem>& items,
                   ActivationHandler on_activate)
    : server_(dbusmenu_server_new(object_path.c_str())),
      root_(dbusmenu_menuitem_new()),
      on_activate_(std::move(on_activate)) {
    for (const TrayMenuItem& wanted : items) {
        GObjectPtr<DbusmenuMenuitem> item(new_item(wanted));
        // The root takes its own reference, which keeps the raw pointer in entries_ valid after
        // item goes out of scope.
        dbusmenu_menuitem_child_append(root_.get(), item.get());
        if (wanted.kind == TrayMenuItem::Kind::Separator) continue;
        g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this);
        entries_.push_back({wanted.id, item.get()});
    }
    // Set last, so the server gets a complete menu.
    dbusmenu_server_set_root(server_.get(), root_.get());
}

TrayMenu::~TrayMenu() {
    // A menu item can outlive this object if someone else holds a reference; its handler would
    // then be called with a dangling pointer.
    for (const Entry& entry : entries_) g_signal_handlers_disconnect_by_data(entry.item, this);
}

// If ids repeat, the first entry wins.
Status TrayMenu::set_checked(const std::string& item_id, bool checked) {
    for (const Entry& entry : entries_) {
        if (entry.id != item_id) continue;
        // Hosts show the mark from this property only; the menu never flips
        // it by itself on a click.
        dbusmenu_menuitem_property_set_int(entry.item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, toggle_state(checked));
        return {};
    }
    return Erro{"O menu da bandeja não tem o item " + item_id + "."};
}

void TrayMenu::on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* self = static_cast<TrayMenu*>(data);
    for (const Entry& entry : self->entries_) {
        if (entry.item != item) continue;
        // A click on a check item leaves its mark alone; the handler's side has to call
        // set_checked().
        if (self->on_activate_) self->on_activate_(entry.id);
        return;
    }
}

}  // namespace quadrel::gtk
