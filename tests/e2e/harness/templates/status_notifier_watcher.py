"""dbusmock template: the StatusNotifierWatcher that a desktop panel with a tray area runs.

Parameters: {"host_registered": false} plays a desktop whose watcher has no
tray host (as on a stock GNOME session), where a tray icon is never seen.
Items are listed once in RegisteredStatusNotifierItems however often they
register; every call also shows in the mock's recorded calls.
"""

import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def _register_item(mock, service):
    items = list(mock.Get(MAIN_IFACE, "RegisteredStatusNotifierItems"))
    if service not in items:
        mock.Set(MAIN_IFACE, "RegisteredStatusNotifierItems",
                 dbus.Array(items + [service], signature="s"))
    mock.EmitSignal(MAIN_IFACE, "StatusNotifierItemRegistered", "s", [service])


def _register_host(mock, _service):
    mock.Set(MAIN_IFACE, "IsStatusNotifierHostRegistered", dbus.Boolean(True))
    mock.EmitSignal(MAIN_IFACE, "StatusNotifierHostRegistered", "", [])


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        "IsStatusNotifierHostRegistered": dbus.Boolean(parameters.get("host_registered", True)),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
        "ProtocolVersion": dbus.Int32(0),
    })
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterStatusNotifierItem", "s", "", _register_item),
        ("RegisterStatusNotifierHost", "s", "", _register_host),
    ])
