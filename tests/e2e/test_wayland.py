"""End-to-end tests under a real Wayland compositor: Debian's sway, headless
(harness/wayland.py), with the program on GDK's Wayland backend.

Wayland has no urgency hint and does not show window icons: attention goes
through the compositor's activation protocol, the counter image through the
tray icon, and a window comes forward only with an activation token. The
tests read sway's own view of the windows (app_id, urgent, focused), take
screenshots with grim, and use a second small GTK client to take the focus
away. Headless sway has no input devices: pages are driven by the test's
page server, never by clicks. Runs inside a private network namespace (see
CMakeLists.txt)."""

import os
import subprocess
import unittest

import quadrel as q
from harness import E2ETestCase, holds_throughout, program_path, wait_until
from harness.wayland import BACKGROUND, SCREEN_HEIGHT, SCREEN_WIDTH
from pages import PageServer
from test_signals import STEPS_PAGE, SignalCounter, check_tray_badge
from test_tray import wait_for_item

HERE = os.path.dirname(os.path.abspath(__file__))
FOCUS_TAKER = os.path.join(HERE, "fixtures", "focus_taker.py")
FOCUS_TAKER_ID = "org.example.focustaker"
LAUNCHER_ENTRY = "com.canonical.Unity.LauncherEntry"
# The page's own colours: a green band along its top edge (where a title bar
# would be) over the configured dark background.
BAND = (0, 255, 0)
# How long a test watches for something that must not happen.
QUIET_SECONDS = 2

# STEPS_PAGE with a band along the top and the link hook, which reports every
# call so that a link delivered twice shows.
PAGE = STEPS_PAGE.replace("<script>", """<style>
html, body { margin: 0; background: #0e1116; }
#band { position: fixed; top: 0; left: 0; right: 0; height: 24px; background: rgb(0, 255, 0); }
</style><div id="band"></div><script>
window.OrvalisDesktop = {abrirLink: (path) => fetch('/report', {method: 'POST',
  body: JSON.stringify({kind: 'link', path})})};
""", 1)


class LauncherEntryWatch(SignalCounter):
    def __init__(self, address):
        super().__init__(address, LAUNCHER_ENTRY, "Update")

    def urgent_values(self):
        """The "urgent" values announced so far, in order."""
        self.seen()
        return [props["urgent"] for _uri, props in self.received if "urgent" in props]


def forget_reports(server):
    """So that the next step of an already used name waits for its own report."""
    with server._lock:
        server.reports.clear()


def activation_token(session):
    """A token got the way a launcher gets one before starting a program."""
    out = subprocess.run([program_path("QUADREL_ACTIVATION_TOKEN_BIN"), q.APP_ID], env=session.env,
                         capture_output=True, text=True, timeout=20)
    if out.returncode != 0 or not out.stdout.strip():
        raise AssertionError(f"no activation token from the compositor: {out.stderr}")
    return out.stdout.strip()


class WaylandTest(E2ETestCase):
    time_limit = 240

    @classmethod
    def setUpClass(cls):
        q.binary()

    def start(self, session, server, args=()):
        program = q.start(session, args)
        wait_until(lambda: any(r == "/next" for r in server.requests), q.STARTUP, "the page runs")
        return program

    def window(self, session, program, timeout=q.STARTUP):
        return wait_until(lambda: session.sway.window(q.APP_ID, program.pid), timeout,
                          f"sway shows a window of app id {q.APP_ID} of pid {program.pid}")

    def take_focus(self, session, program):
        """A second client is mapped and sway gives it the focus, as it does to every new window."""
        taker = session.launch("/usr/bin/python3", [FOCUS_TAKER])
        wait_until(lambda: (session.sway.window(FOCUS_TAKER_ID) or {}).get("focused"), q.REACTION,
                   "the other client has the focus")
        self.assertFalse(session.sway.window(q.APP_ID, program.pid)["focused"])
        return taker

    def test_the_window_maps_with_its_app_id_frameless_and_dark_from_the_first_frame(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland") as session:
            sway = session.sway
            program = session.launch(q.binary())
            # Polled tightly, so that the screenshot is the window's first frames.
            node = wait_until(lambda: sway.window(q.APP_ID, program.pid), q.STARTUP,
                              "the main window is mapped", interval=0.005)
            self.assertEqual(node["app_id"], q.APP_ID)
            self.assertEqual(node["shell"], "xdg_shell", "a native Wayland window, not one through X11")
            # sway puts a new window on screen once it has drawn itself at
            # its tiled size: the first screenshot without the background is
            # the window's first frame there.
            path = os.path.join(session.log_dir, "first-frame.png")
            first = wait_until(lambda: (lambda shot: shot if shot.dominant_colour() != BACKGROUND else None)(
                sway.screenshot(path)), q.REACTION, "the window is on screen", interval=0.005)
            luminance, bright = first.mean_luminance(), first.bright_fraction()
            self.assertLess(luminance, 0.2, f"the first frame is dark ({path})")
            self.assertLess(bright, 0.1, f"no white in the first frame ({path})")

            # The page's band sits on the window's top edge: nothing (a title
            # bar drawn by the client) comes above the page.
            wait_until(lambda: any(r == "/next" for r in server.requests), q.STARTUP, "the page runs")
            rect = node["rect"]
            self.assertEqual((rect["width"], rect["height"]), (SCREEN_WIDTH, SCREEN_HEIGHT),
                             "sway tiles the one window over the whole output")

            def band_on_top():
                shot = sway.screenshot(os.path.join(session.log_dir, "loaded.png"))
                top = shot.rgb[:SCREEN_WIDTH * 3]
                below = shot.rgb[30 * SCREEN_WIDTH * 3:31 * SCREEN_WIDTH * 3]
                return top == bytes(BAND) * SCREEN_WIDTH and bytes(BAND) not in [below[i:i + 3] for i in
                                                                              range(0, len(below), 3)]
            wait_until(band_on_top, q.REACTION, "the page's top band is the window's first row (loaded.png)")

    def test_attention_marks_the_window_urgent_only_while_another_client_has_the_focus(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland") as session:
            sway = session.sway
            launcher = LauncherEntryWatch(session.bus.address)
            self.addCleanup(launcher.close)
            program = self.start(session, server)
            wait_until(lambda: self.window(session, program)["focused"], q.REACTION, "the new window has the focus")
            node = lambda: sway.window(q.APP_ID, program.pid)

            # Focused: nothing happens, neither in sway nor for the docks.
            self.assertIsNone(server.step("attention", q.REACTION)["value"])
            holds_throughout(lambda: not node()["urgent"], QUIET_SECONDS, "a focused window must not ask")
            self.assertEqual(launcher.urgent_values(), [])

            self.take_focus(session, program)
            forget_reports(server)
            self.assertIsNone(server.step("attention", q.REACTION)["value"])
            wait_until(lambda: node()["urgent"], q.REACTION, "sway marks the window urgent")
            self.assertFalse(node()["focused"], "asking for attention must not take the focus")
            self.assertTrue(sway.window(FOCUS_TAKER_ID)["focused"], "the other client keeps the focus")
            wait_until(lambda: launcher.urgent_values() == [True], q.REACTION, "docks hear urgent")
            sway.screenshot(os.path.join(session.log_dir, "urgent.png"))

            sway.command(f"[pid={program.pid}] focus")
            wait_until(lambda: node()["focused"] and not node()["urgent"], q.REACTION,
                       "focusing the window clears the mark")
            wait_until(lambda: launcher.urgent_values() == [True, False], q.REACTION, "docks hear it cleared")

    def test_a_second_launch_with_a_launchers_token_brings_the_window_forward_with_its_link_once(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland") as session:
            sway = session.sway
            program = self.start(session, server)
            self.window(session, program)
            # The policy of a desktop that lets launchers bring windows
            # forward (sway's default only marks them urgent).
            sway.command("focus_on_window_activation focus")
            # The variable a launcher on Wayland sets, and the older one.
            for variable, room in (("XDG_ACTIVATION_TOKEN", "abc-123"), ("DESKTOP_STARTUP_ID", "def-456")):
                with self.subTest(variable):
                    taker = self.take_focus(session, program)
                    second = session.launch(q.binary(), [f"orvalis://room/{room}"],
                                            {variable: activation_token(session)})
                    self.assertEqual(second.wait_exit(q.HANDOVER), 0, "the second launch hands over and ends")
                    wait_until(lambda: sway.window(q.APP_ID, program.pid)["focused"], q.REACTION,
                               "the running window comes forward")
                    sway.screenshot(os.path.join(session.log_dir, f"forward-{variable}.png"))
                    links = lambda: [r for r in server.reports_so_far() if r["kind"] == "link"]
                    wait_until(lambda: any(r["path"] == f"/room/{room}" for r in links()), q.REACTION,
                               "the link reaches the page")
                    holds_throughout(lambda: [r["path"] for r in links()].count(f"/room/{room}") == 1,
                                     QUIET_SECONDS, "the link reaches the page once")
                    taker.stop()

    def test_without_a_token_a_second_launch_does_not_take_the_focus(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland") as session:
            sway = session.sway
            program = self.start(session, server)
            self.window(session, program)
            self.take_focus(session, program)
            sway.command("focus_on_window_activation focus")
            # GTK asks for a token of its own here, tied to the last input
            # event of the seat; there was none, so the compositor gives an
            # invalid token and keeps the focus where the user left it.
            second = session.launch(q.binary(), [])
            self.assertEqual(second.wait_exit(q.HANDOVER), 0)
            holds_throughout(lambda: sway.window(FOCUS_TAKER_ID)["focused"], QUIET_SECONDS,
                             "without the launcher's permission the other client keeps the focus")

    def test_a_tray_hosts_token_lets_a_click_or_abrir_bring_the_window_forward(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland", tray=True) as session:
            sway = session.sway
            program = self.start(session, server)
            item = wait_for_item(session, program)
            sway.command("focus_on_window_activation focus")
            focused = lambda: sway.window(q.APP_ID, program.pid)["focused"]
            for label, click in (("left click", lambda: item.call("Activate", 0, 0)),
                                 ("Abrir", lambda: item.click("Abrir o Quadrel"))):
                with self.subTest(label):
                    taker = self.take_focus(session, program)
                    # A host without a token: the click may not take the focus.
                    click()
                    holds_throughout(lambda: not focused(), QUIET_SECONDS,
                                     "without a token the other client keeps the focus")
                    # The host hands its token over just before the click, as
                    # hosts on Wayland do.
                    item.call("ProvideXdgActivationToken", activation_token(session))
                    click()
                    wait_until(focused, q.REACTION, "the window comes forward")
                    taker.stop()

    def test_the_counter_image_reaches_the_tray_icon(self):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        with self.session(display="wayland", tray=True) as session:
            program = q.start(session)
            check_tray_badge(self, session, server, program)


if __name__ == "__main__":
    unittest.main()
