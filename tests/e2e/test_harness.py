"""Checks of the e2e harness itself, against a stand-in GTK window.

If these fail, a failure of the program's e2e tests says nothing about the
program. They need no build of the program.
"""

import os
import signal
import stat
import struct
import unittest
import zlib

import json
import urllib.request

import dbus

from harness import (SCREEN_HEIGHT, SCREEN_WIDTH, E2ETestCase, WaitTimeout, holds_throughout,
                     wait_until)
from harness.processes import ProcessRef
from pages import PageServer

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "standin_window.py")
STANDIN_CLASS = "org.example.standin"
STANDIN_SIZE = (640, 480)
STANDIN_COLOUR = (0x12, 0x34, 0x56)


def start_standin(session):
    program = session.launch("/usr/bin/python3", [STANDIN])
    windows = wait_until(lambda: session.x11.shown_windows(STANDIN_CLASS, program.pid), 30,
                         "the stand-in window is shown")
    return program, windows[0]


def helper_pid(program):
    line = wait_until(lambda: [l for l in program.stdout().splitlines() if l.startswith("helper ")],
                      10, "the stand-in names its helper process")[0]
    return int(line.split()[1])


class HarnessSelfTest(E2ETestCase):
    time_limit = 90

    def test_programs_get_a_private_desktop(self):
        outer = {"WAYLAND_DISPLAY": "wayland-outer", "DISPLAY": ":99", "GDK_SCALE": "2",
                 "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
        saved = {k: os.environ.get(k) for k in outer}
        os.environ.update(outer)
        try:
            with self.session(notifications=False) as session:
                program = session.launch("/usr/bin/env")
                self.assertEqual(program.wait_exit(10), 0)
                env = dict(line.split("=", 1) for line in program.stdout().splitlines() if "=" in line)
                root = session.root_dir
        finally:
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value

        self.assertEqual(env["DISPLAY"], session.display_name)
        self.assertNotEqual(env["DISPLAY"], ":99")
        self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"], session.bus.address)
        self.assertEqual(env["NO_AT_BRIDGE"], "1")
        for variable in ("WAYLAND_DISPLAY", "GDK_SCALE", "WEBKIT_DISABLE_COMPOSITING_MODE"):
            self.assertNotIn(variable, env)
        for variable in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                         "XDG_RUNTIME_DIR"):
            with self.subTest(variable=variable):
                self.assertTrue(env[variable].startswith(root + os.sep), env[variable])
        self.assertEqual(len({env[v] for v in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")}), 5)

    def test_runtime_folder_is_private(self):
        with self.session(notifications=False) as session:
            mode = stat.S_IMODE(os.stat(session.runtime_dir).st_mode)
        self.assertEqual(mode, 0o700)

    def test_window_queries_read_what_the_window_set(self):
        with self.session(notifications=False) as session:
            program, window = start_standin(session)
            x11 = session.x11
            self.assertEqual(x11.wm_class(window), (STANDIN_CLASS, "Org.example.standin"))
            self.assertEqual(x11.title(window), "Janela substituta")
            self.assertEqual(x11.pid(window), program.pid)
            self.assertEqual(x11.decorations(window), 0)
            self.assertEqual(x11.size_hints(window).min_size, (320, 200))
            self.assertIsNone(x11.size_hints(window).max_size)
            width, height = STANDIN_SIZE
            self.assertEqual(x11.geometry(window),
                             ((SCREEN_WIDTH - width) // 2, (SCREEN_HEIGHT - height) // 2, width, height))
            # GDK's unmapped group leader carries the same class; it is not an app window.
            self.assertGreater(len(x11.windows_of_class(STANDIN_CLASS)), 1)
            self.assertEqual(x11.app_windows(STANDIN_CLASS), [window])

            image = wait_until(lambda: (lambda i: i if i.dominant_colour() == STANDIN_COLOUR else None)(
                x11.capture(window)), 10, "the stand-in has painted its colour")
            self.assertEqual((image.width, image.height), STANDIN_SIZE)
            expected = (0.2126 * 0x12 + 0.7152 * 0x34 + 0.0722 * 0x56) / 255
            self.assertAlmostEqual(image.mean_luminance(), expected, places=2)
            self.assertEqual(image.bright_fraction(), 0.0)

            png = os.path.join(session.root_dir, "shot.png")
            image.save_png(png)
            with open(png, "rb") as f:
                data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", data[16:24]), STANDIN_SIZE)
        idat = data.index(b"IDAT")
        length = struct.unpack(">I", data[idat - 4:idat])[0]
        rows = zlib.decompress(data[idat + 4:idat + 4 + length])
        self.assertEqual(rows[1:4], bytes(STANDIN_COLOUR))

    def test_image_statistics_tell_white_from_dark(self):
        from harness import Image
        cases = [
            ("all white", bytes([255]) * 300, 1.0, 1.0),
            ("all black", bytes(300), 0.0, 0.0),
            ("quarter white", bytes([255]) * 75 + bytes(225), 0.25, 0.25),
            ("bright red is not white", bytes([255, 0, 0]) * 100, 0.2126, 0.0),
        ]
        for name, rgb, luminance, bright in cases:
            with self.subTest(name):
                image = Image(10, 10, rgb)
                self.assertAlmostEqual(image.mean_luminance(), luminance, places=3)
                self.assertAlmostEqual(image.bright_fraction(), bright, places=3)

    def test_close_request_reaches_the_window(self):
        with self.session(notifications=False) as session:
            program, window = start_standin(session)
            session.x11.request_close(window)
            wait_until(lambda: "delete-event" in program.stdout(), 10, "delete-event reported")
            wait_until(lambda: not session.x11.is_viewable(window), 10, "the window is hidden")
            self.assertTrue(program.running())

    def test_map_watcher_sees_every_mapped_window(self):
        with self.session(notifications=False) as session:
            watcher = session.watch_maps()
            self.assertEqual(watcher.mapped(), [])
            program, window = start_standin(session)
            wait_until(lambda: window in watcher.mapped(), 10, "the map of the stand-in was seen")

    def test_notification_server_records_notify_calls(self):
        with self.session() as session:
            server = dbus.Interface(
                session.bus.connection.get_object("org.freedesktop.Notifications",
                                                  "/org/freedesktop/Notifications"),
                "org.freedesktop.Notifications")
            server.Notify("App", dbus.UInt32(0), "", "Título", "Corpo", dbus.Array([], "s"),
                          {"desktop-entry": dbus.String("org.example.app", variant_level=1)},
                          dbus.Int32(-1))
            notes = session.notifications.notifications()
        self.assertEqual(len(notes), 1)
        self.assertEqual((notes[0].app_name, notes[0].summary, notes[0].body),
                         ("App", "Título", "Corpo"))
        self.assertEqual(notes[0].hints, {"desktop-entry": "org.example.app"})

    def test_tray_watcher_offers_a_tray_host_and_records_items(self):
        for options, host_registered in (({"tray": True}, True), ({}, None)):
            with self.subTest(**options), self.session(**options) as session:
                if host_registered is None:
                    self.assertIsNone(session.tray_watcher)
                    self.assertIsNone(session.bus.owner_pid("org.kde.StatusNotifierWatcher"))
                    continue
                watcher = session.bus.connection.get_object("org.kde.StatusNotifierWatcher",
                                                            "/StatusNotifierWatcher")
                properties = dbus.Interface(watcher, "org.freedesktop.DBus.Properties")
                self.assertEqual(bool(properties.Get("org.kde.StatusNotifierWatcher",
                                                     "IsStatusNotifierHostRegistered")), True)
                dbus.Interface(watcher, "org.kde.StatusNotifierWatcher").RegisterStatusNotifierItem(
                    "/StatusNotifierItem")
                self.assertEqual(list(properties.Get("org.kde.StatusNotifierWatcher",
                                                     "RegisteredStatusNotifierItems")),
                                 ["/StatusNotifierItem"])
                self.assertEqual([c.args for c in session.tray_watcher.calls(
                    "RegisterStatusNotifierItem")], [["/StatusNotifierItem"]])
                dbus.Interface(watcher, "org.kde.StatusNotifierWatcher").RegisterStatusNotifierItem(
                    "/StatusNotifierItem")
                self.assertEqual(list(properties.Get("org.kde.StatusNotifierWatcher",
                                                     "RegisteredStatusNotifierItems")),
                                 ["/StatusNotifierItem"], "an item is listed once")

    def test_session_without_notification_server_has_none_on_the_bus(self):
        with self.session(notifications=False) as session:
            self.assertIsNone(session.notifications)
            self.assertIsNone(session.bus.owner_pid("org.freedesktop.Notifications"))

    def _started_processes(self, session, program):
        return [ProcessRef(p) for p in (
            program.pid, helper_pid(program), session.bus.process.pid,
            session.notifications.process.pid, session.tray_watcher.process.pid,
            *(s.pid for s in session._services))]

    def test_session_stops_every_process_it_started(self):
        with self.session(tray=True, window_manager=True) as session:
            program, _ = start_standin(session)
            started = self._started_processes(session, program)
            # An orphaned helper, as when the program crashes before its web engine helpers.
            orphan_parent, _ = start_standin(session)
            orphan = ProcessRef(helper_pid(orphan_parent))
            os.kill(orphan_parent.pid, signal.SIGKILL)
            wait_until(lambda: orphan_parent.returncode is not None, 10, "the parent died")
            self.assertTrue(orphan.alive())
            root = session.root_dir
        for ref in started + [orphan]:
            with self.subTest(pid=ref.pid):
                self.assertFalse(ref.alive())
        self.assertFalse(os.path.exists(root))

    def test_session_stops_every_process_when_the_test_fails(self):
        with self.assertRaises(ZeroDivisionError):
            with self.session(tray=True) as session:
                program, _ = start_standin(session)
                started = self._started_processes(session, program)
                1 / 0
        for ref in started:
            with self.subTest(pid=ref.pid):
                self.assertFalse(ref.alive())

    def test_window_manager_iconifies_and_activates(self):
        with self.session(notifications=False, window_manager=True) as session:
            x11 = session.x11
            program, window = start_standin(session)
            wait_until(lambda: x11.has_input_focus(window) and x11.active_window() == window, 10,
                       "a new window gets the focus")

            x11.request_minimize(window)
            wait_until(lambda: x11.wm_state(window) == "iconic", 10, "the window is iconified")
            self.assertFalse(x11.is_viewable(window))
            self.assertIn("_NET_WM_STATE_HIDDEN", x11.net_wm_state(window))
            self.assertFalse(x11.has_input_focus(window))

            self._bring_up_with_focus(session, program, window)

            x11.request_close(window)
            wait_until(lambda: not x11.is_viewable(window), 10, "the window is hidden")
            self._bring_up_with_focus(session, program, window)

    def _bring_up_with_focus(self, session, program, window):
        x11 = session.x11
        os.kill(program.pid, signal.SIGUSR1)
        wait_until(lambda: x11.wm_state(window) == "normal" and x11.is_viewable(window), 10,
                   "the window is back")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", x11.net_wm_state(window))
        wait_until(lambda: x11.has_input_focus(window) and x11.active_window() == window, 10,
                   "the window that came back has the focus")


class WaitingTest(unittest.TestCase):
    def test_wait_until_returns_the_first_truthy_value(self):
        values = iter([0, None, "", "found"])
        self.assertEqual(wait_until(lambda: next(values), 5, "never", interval=0), "found")

    def test_wait_until_names_the_condition_when_it_times_out(self):
        with self.assertRaisesRegex(WaitTimeout, "not within 0.2 s: the sky falls"):
            wait_until(lambda: False, 0.2, "the sky falls")

    def test_holds_throughout_fails_at_the_first_false(self):
        values = iter([True, True, False, True])
        with self.assertRaisesRegex(AssertionError, "after 2 good checks: stays up"):
            holds_throughout(lambda: next(values), 5, "stays up", interval=0)

    def test_holds_throughout_counts_its_checks(self):
        self.assertGreaterEqual(holds_throughout(lambda: True, 0.3, "x", interval=0.05), 3)


class PageServerTest(unittest.TestCase):
    """The server's side of the step protocol, as a page sees it when the
    engine dropped some of its requests on the way (pages.STEP_RUNTIME)."""

    def serve(self):
        server = PageServer(0, {})
        self.addCleanup(server.close)
        return server

    def get(self, server, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{server.port}{path}", timeout=10) as answer:
            return json.loads(answer.read())

    def post(self, server, path, data):
        request = urllib.request.Request(f"http://127.0.0.1:{server.port}{path}", json.dumps(data).encode())
        with urllib.request.urlopen(request, timeout=10) as answer:
            self.assertEqual(answer.status, 204)

    def test_a_step_is_handed_out_until_the_page_asks_past_it(self):
        server = self.serve()
        server.start_step("a", {"n": 1})
        server.start_step("b")
        first = self.get(server, "/next")
        self.assertEqual((first["step"], first["args"]), ("a", {"n": 1}))
        # The page never got that answer: it asks again, as it was.
        self.assertEqual(self.get(server, "/next"), first)
        second = self.get(server, "/next?after=" + first["id"])
        self.assertEqual(second["step"], "b")
        self.assertNotEqual(second["id"], first["id"])
        self.assertEqual(self.get(server, "/next?after=" + second["id"])["step"], None)
        # A document the last step led to asks past it too: nothing again.
        self.assertEqual(self.get(server, "/next?after=" + second["id"])["step"], None)

    def test_a_page_that_took_steps_of_an_earlier_server_starts_afresh(self):
        earlier, server = self.serve(), self.serve()
        for name in ("one", "two"):
            earlier.start_step(name)
        taken = self.get(earlier, "/next")["id"]
        taken = self.get(earlier, "/next?after=" + taken)["id"]
        server.start_step("a")
        self.assertEqual(self.get(server, "/next?after=" + taken)["step"], "a")
        self.assertEqual(self.get(server, "/next?after=nonsense")["step"], "a")

    def test_a_report_posted_again_is_kept_once(self):
        server = self.serve()
        for path in ("/report?id=x", "/report?id=x", "/report?id=y", "/report", "/report"):
            self.post(server, path, {"kind": "k", "path": path})
        self.assertEqual([r["path"] for r in server.reports_so_far()],
                         ["/report?id=x", "/report?id=y", "/report", "/report"])


if __name__ == "__main__":
    unittest.main()
