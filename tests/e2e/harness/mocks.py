"""D-Bus services played by python3-dbusmock, speaking the real protocols on the private bus."""

import json
from collections import namedtuple

import dbus

from .bus import to_python
from .processes import Process

Call = namedtuple("Call", "timestamp method args")
Notification = namedtuple(
    "Notification", "app_name replaces_id app_icon summary body actions hints expire_timeout")

MOCK_INTERFACE = "org.freedesktop.DBus.Mock"


class MockService:
    """One dbusmock process loaded with a template; its recorded method calls can be read back."""

    def __init__(self, bus, env, log_dir, template, bus_name, object_path, parameters=None, name=None):
        name = name or f"mock-{template.rsplit('/', 1)[-1].removesuffix('.py')}"
        argv = ["/usr/bin/python3", "-m", "dbusmock", "--template", template]
        if parameters:
            argv += ["--parameters", json.dumps(parameters)]
        self.process = Process(argv, env, log_dir, name)
        self.bus_name = bus_name
        self.object_path = object_path
        self._bus = bus
        bus.wait_for_owner(bus_name, self.process.pid, timeout=30)
        self._mock = dbus.Interface(
            bus.connection.get_object(bus_name, object_path), MOCK_INTERFACE)

    def calls(self, method=None):
        recorded = [Call(int(t), str(m), to_python(a)) for t, m, a in self._mock.GetCalls()]
        return [c for c in recorded if method is None or c.method == method]


class NotificationServer(MockService):
    BUS_NAME = "org.freedesktop.Notifications"

    def __init__(self, bus, env, log_dir, name="notification-server", capabilities=None):
        """capabilities: the list GetCapabilities answers (the template's default, with body-markup, if None)."""
        parameters = None if capabilities is None else {"capabilities": " ".join(capabilities)}
        super().__init__(bus, env, log_dir, "notification_daemon",
                         self.BUS_NAME, "/org/freedesktop/Notifications", parameters=parameters, name=name)

    def notifications(self):
        """Every Notify call received so far, oldest first."""
        return [Notification(*call.args) for call in self.calls("Notify")]
