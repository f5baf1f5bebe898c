"""End-to-end tests of the tray icon, its menu and start at login.

The real program runs in a private desktop (harness.Session) with a
StatusNotifierWatcher played by dbusmock (harness/templates/). The
tests act as the panel would: they read the item's properties, call
Activate, read the exported menu with GetLayout and send it "clicked"
events; they look at the autostart entry on disk and at the X11 windows.
"""

import contextlib
import os
import subprocess
import unittest

import dbus
import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

import quadrel as q  # noqa: E402
from harness import E2ETestCase, holds_throughout, wait_until  # noqa: E402
from harness.bus import to_python  # noqa: E402
from harness.session import STATUS_NOTIFIER_WATCHER  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_DIR = os.path.join(HERE, "..", "..", "host", "icons", "hicolor")

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

AUTOSTART_FILE = os.path.join("autostart", "com.orvalis.quadrel.desktop")
UNAVAILABLE_PREFIX = "bandeja indisponível: "

# The menu as a panel draws it: (kind, label, toggle type), top to bottom.
EXPECTED_MENU = [
    ("standard", "Abrir o Quadrel", None),
    ("separator", None, None),
    ("standard", "Iniciar com o sistema", "checkmark"),
    ("separator", None, None),
    ("standard", "Sair", None),
]
# How long a test watches for something that must not happen.
QUIET_SECONDS = 2


def start_watcher(session, host_registered=True):
    """A watcher started by the test itself, for the cases Session(tray=True) does not play."""
    return session.start_mock(STATUS_NOTIFIER_WATCHER, WATCHER_NAME, WATCHER_PATH,
                              {"host_registered": host_registered})


def registered_items(session):
    watcher = session.bus.connection.get_object(WATCHER_NAME, WATCHER_PATH)
    return to_python(watcher.Get(WATCHER_NAME, "RegisteredStatusNotifierItems",
                                 dbus_interface=dbus.PROPERTIES_IFACE))


def wait_for_item(session, program):
    """The bus name the program registered its item under, once the watcher has it."""
    expected = f"{ITEM_INTERFACE}-{program.pid}-1"
    wait_until(lambda: expected in registered_items(session), q.STARTUP,
               f"the watcher lists {expected}")
    return TrayItem(session, expected)


class TrayItem:
    """The program's tray icon as a panel sees it over D-Bus."""

    def __init__(self, session, bus_name):
        self.bus_name = bus_name
        self._connection = session.bus.connection
        self._item = self._connection.get_object(bus_name, ITEM_PATH)

    def properties(self):
        return to_python(self._item.GetAll(ITEM_INTERFACE, dbus_interface=dbus.PROPERTIES_IFACE))

    def call(self, method, *args):
        getattr(self._item, method)(*args, dbus_interface=ITEM_INTERFACE)

    def _menu(self):
        path = self.properties()["Menu"]
        return self._connection.get_object(self.bus_name, path)

    def menu(self):
        """The top-level entries as (id, properties), top to bottom."""
        _revision, (_root, _props, children) = self._menu().GetLayout(
            0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE)
        entries = []
        for child in children:
            item_id, props, _grandchildren = to_python(child)
            entries.append((item_id, props))
        return entries

    def entry(self, label):
        for item_id, props in self.menu():
            if props.get("label") == label:
                return item_id, props
        raise AssertionError(f"no menu entry labelled {label!r}: {self.menu()}")

    def mark(self, label):
        return self.entry(label)[1].get("toggle-state")

    def click(self, label):
        item_id, _ = self.entry(label)
        self._menu().Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                           dbus_interface=MENU_INTERFACE)


def argb_of_png(path):
    """The PNG's pixels as ARGB32 in network byte order, the way IconPixmap carries them."""
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    data = pixbuf.get_pixels()
    argb = bytearray()
    for y in range(height):
        row = data[y * stride: y * stride + width * 4]
        for x in range(0, width * 4, 4):
            r, g, b, a = row[x: x + 4]
            argb += bytes((a, r, g, b))
    return (width, height, bytes(argb))


def exec_argv(entry_path):
    """The command the desktop runs for an autostart entry."""
    keys = GLib.KeyFile()
    keys.load_from_file(entry_path, GLib.KeyFileFlags.NONE)
    _ok, argv = GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))
    return [arg.replace("%%", "%") for arg in argv]


@contextlib.contextmanager
def read_only_folder(path):
    """The folder refuses new files for as long as the block runs, for root too (immutable attribute)."""
    os.chmod(path, 0o555)
    immutable = False
    try:
        if _writable(path):
            immutable = subprocess.run(["chattr", "+i", path], capture_output=True).returncode == 0
        if _writable(path):
            raise unittest.SkipTest(f"cannot make {path} read-only on this file system")
        yield
    finally:
        if immutable:
            subprocess.run(["chattr", "-i", path], check=True, capture_output=True)
        os.chmod(path, 0o755)


def _writable(folder):
    probe = os.path.join(folder, ".probe")
    try:
        with open(probe, "x"):
            pass
    except OSError:
        return False
    os.unlink(probe)
    return True


class TrayTest(E2ETestCase):
    time_limit = 200

    @classmethod
    def setUpClass(cls):
        q.binary()

    def test_item_publishes_its_identity_icon_and_menu(self):
        with self.session(tray=True) as session:
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)
            props = item.properties()

            self.assertEqual(props["Id"], "principal")
            self.assertEqual(props["Title"], "Quadrel")
            self.assertEqual(props["Category"], "ApplicationStatus")
            self.assertEqual(props["Status"], "Active")
            self.assertIs(props["ItemIsMenu"], False, "a left click must arrive as Activate")
            self.assertEqual(props["Menu"], "/MenuBar")
            _icon_name, _icon, tooltip_title, _text = props["ToolTip"]
            self.assertEqual(tooltip_title, "Quadrel")

            # Every embedded icon size, pixel for pixel, in the byte order
            # hosts read: a swapped channel shows as a wrongly coloured icon.
            pixmaps = {(w, h): bytes(data) for w, h, data in props["IconPixmap"]}
            self.assertGreaterEqual(len(pixmaps), 2, "several sizes, so hosts can pick a sharp one")
            for size in (16, 32, 256):
                with self.subTest(size=size):
                    w, h, argb = argb_of_png(os.path.join(ICON_DIR, f"{size}x{size}.png"))
                    self.assertIn((w, h), pixmaps)
                    self.assertEqual(pixmaps[(w, h)], argb)

            menu = item.menu()
            shown = [(p.get("type", "standard"), p.get("label"), p.get("toggle-type")) for _, p in menu]
            self.assertEqual(shown, EXPECTED_MENU)
            for _, p in menu:
                self.assertNotEqual(p.get("enabled"), False)
                self.assertNotEqual(p.get("visible"), False)
            self.assertEqual(item.mark("Iniciar com o sistema"), 0, "no autostart entry yet")

    def test_left_click_brings_up_the_hidden_window_and_other_clicks_do_not(self):
        with self.session(tray=True) as session:
            maps = session.watch_maps()
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)

            # The other requests a panel sends: middle click, menu request, wheel.
            item.call("SecondaryActivate", 10, 10)
            item.call("ContextMenu", 10, 10)
            item.call("Scroll", 1, "vertical")
            holds_throughout(lambda: program.running() and not maps.mapped(), QUIET_SECONDS,
                             "no window is mapped by a middle click, a menu request or a scroll")

            item.call("Activate", 10, 10)
            q.wait_shown(session, program, q.REACTION)

    def test_abrir_brings_up_the_hidden_window(self):
        with self.session(tray=True) as session:
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)
            self.assertEqual(session.x11.shown_windows(q.APP_ID, program.pid), [])
            item.click("Abrir o Quadrel")
            q.wait_shown(session, program, q.REACTION)

    def test_iniciar_switches_start_at_login_and_the_mark_shows_the_real_state(self):
        with self.session(tray=True) as session:
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)
            entry = os.path.join(session.config_home, AUTOSTART_FILE)
            label = "Iniciar com o sistema"

            item.click(label)
            wait_until(lambda: os.path.exists(entry), q.REACTION, "the autostart entry is written")
            self.assertEqual(exec_argv(entry), [os.path.realpath(q.binary()), q.MINIMIZED])
            wait_until(lambda: item.mark(label) == 1, q.REACTION, "the item is checked")

            item.click(label)
            wait_until(lambda: not os.path.exists(entry), q.REACTION, "the autostart entry is removed")
            wait_until(lambda: item.mark(label) == 0, q.REACTION, "the item is unchecked")

            # Checked, then the entry is removed behind the program's back:
            # choosing the item writes it again and the mark stays on.
            item.click(label)
            wait_until(lambda: item.mark(label) == 1, q.REACTION, "the item is checked")
            os.unlink(entry)
            item.click(label)
            wait_until(lambda: os.path.exists(entry), q.REACTION, "the entry is written again")
            self.assertEqual(item.mark(label), 1)

            # Checked again but stale, and the folder cannot be written: the
            # enable fails and the mark shows what is really there.
            os.unlink(entry)
            with read_only_folder(os.path.dirname(entry)):
                item.click(label)
                wait_until(lambda: item.mark(label) == 0, q.REACTION, "the item ends unchecked")
                self.assertFalse(os.path.exists(entry))
            self.assertTrue(program.running())

    def test_a_present_entry_starts_checked(self):
        with self.session(tray=True) as session:
            folder = os.path.join(session.config_home, "autostart")
            os.mkdir(folder)
            with open(os.path.join(session.config_home, AUTOSTART_FILE), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Quadrel\nExec=/somewhere/else --minimized\n")
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)
            self.assertEqual(item.mark("Iniciar com o sistema"), 1)

    def test_sair_ends_the_program_with_status_0_and_no_notice(self):
        for args in ([], [q.MINIMIZED]):
            with self.subTest(args=args), self.session(tray=True) as session:
                program = q.start(session, args)
                item = wait_for_item(session, program)
                if not args:
                    q.wait_shown(session, program)
                item.click("Sair")
                self.assertEqual(program.wait_exit(q.REACTION), 0)
                self.assertEqual(session.notifications.notifications(), [])

    def test_without_a_tray_host_the_window_is_shown_even_when_minimized(self):
        cases = [("no watcher on the bus", None), ("a watcher without a host", False)]
        for name, host_registered in cases:
            with self.subTest(name), self.session() as session:
                if host_registered is not None:
                    start_watcher(session, host_registered)
                program = q.start(session, [q.MINIMIZED])
                q.wait_shown(session, program)
                lines = wait_until(
                    lambda: [l for l in program.stderr().splitlines() if l.startswith(UNAVAILABLE_PREFIX)],
                    q.REACTION, "the tray failure is reported on stderr")
                self.assertEqual(len(lines), 1, lines)
                self.assertGreater(len(lines[0]), len(UNAVAILABLE_PREFIX), "the line names the reason")
                self.assertTrue(program.running())
                if host_registered is not None:
                    self.assertEqual(registered_items(session), [])

    def test_a_restarted_watcher_gets_the_item_again(self):
        with self.session(tray=True) as session:
            program = q.start(session, [q.MINIMIZED])
            item = wait_for_item(session, program)

            self.assertEqual(session.tray_watcher.process.stop(), [])
            second = start_watcher(session)
            wait_until(lambda: item.bus_name in registered_items(session), q.REACTION,
                       "the new watcher lists the item")
            self.assertEqual([c.args for c in second.calls("RegisterStatusNotifierItem")], [[item.bus_name]])
            # The item still answers the new panel.
            item.call("Activate", 0, 0)
            q.wait_shown(session, program, q.REACTION)


if __name__ == "__main__":
    unittest.main()
