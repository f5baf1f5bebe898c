"""A private D-Bus session bus and a client connection to it.

The bus has no service directories: nothing is ever activated on it, so every
process on it is one that a test started and can stop by PID.
"""

import os

import dbus
import dbus.bus

from .processes import Process
from .startup import read_ready_line
from .waiting import wait_until

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={socket_dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def to_python(value):
    """D-Bus values as plain Python values (dbus.String is a str, but compares badly in reprs)."""
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64,
                          dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, dbus.Dictionary):
        return {to_python(k): to_python(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [to_python(v) for v in value]
    return value


class SessionBus:
    def __init__(self, env, work_dir, log_dir):
        socket_dir = os.path.join(work_dir, "bus")
        os.mkdir(socket_dir, 0o700)
        config_path = os.path.join(work_dir, "bus.conf")
        with open(config_path, "w") as f:
            f.write(_CONFIG.format(socket_dir=socket_dir))
        read_end, write_end = os.pipe()
        try:
            self.process = Process(
                ["dbus-daemon", "--config-file", config_path, "--nofork",
                 f"--print-address={write_end}"],
                env, log_dir, "dbus-daemon", pass_fds=(write_end,))
        finally:
            os.close(write_end)
        self.address = read_ready_line(read_end, self.process, timeout=30)
        self._connection = dbus.bus.BusConnection(self.address)
        self._driver = dbus.Interface(
            self._connection.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
            "org.freedesktop.DBus")

    @property
    def connection(self):
        return self._connection

    def owner_pid(self, name):
        """PID of the process that owns name on this bus, or None when nobody owns it."""
        if not self._driver.NameHasOwner(name):
            return None
        try:
            return int(self._driver.GetConnectionUnixProcessID(name))
        except dbus.DBusException:
            return None  # the owner left between the two calls

    def wait_for_owner(self, name, pid, timeout):
        wait_until(lambda: self.owner_pid(name) == pid, timeout,
                   f"process {pid} owns {name} on the session bus")

    def close(self):
        self._connection.close()
