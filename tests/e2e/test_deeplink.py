"""End-to-end tests of room links on the desktop: the program registers itself
as the handler of its scheme, the desktop's own tools find it, and links that
reach a running copy through a second launch bring its window up.

What the page makes of a link (the hook, the pending room the probe opens)
needs the service and is covered by the unit tests of the routing.
"""

import os
import shutil
import subprocess
import unittest

import quadrel as q
from harness import E2ETestCase, wait_until

LINK = "orvalis://room/abc-123"
DESKTOP_ID = "com.orvalis.quadrel.desktop"
HANDLER = "x-scheme-handler/orvalis"
OUR_DEFAULT = f"{HANDLER}={DESKTOP_ID}"

# A user's own file, with what must survive our registration.
USER_MIMEAPPS = (
    "# kept by hand\n"
    "[Added Associations]\n"
    "text/plain=gedit.desktop;\n"
    "\n"
    "[Default Applications]\n"
    "# the browser\n"
    "x-scheme-handler/https=firefox.desktop\n"
    "x-scheme-handler/orvalis=stale.desktop\n"
)


def entry_path(session):
    return os.path.join(session.data_home, "applications", DESKTOP_ID)


def mimeapps_path(session):
    return os.path.join(session.config_home, "mimeapps.list")


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_registered(session):
    """The entry and the default, once the program has written both."""
    wait_until(lambda: read(entry_path(session)) and OUR_DEFAULT in (read(mimeapps_path(session)) or ""),
               q.STARTUP, f"{DESKTOP_ID} is written and made the default for {HANDLER}")
    return read(entry_path(session)), read(mimeapps_path(session))


def desktop_tool(session, *argv):
    """Runs xdg-mime or gio as the session's user would, and returns its output."""
    tool = shutil.which(argv[0])
    if not tool:
        raise unittest.SkipTest(f"{argv[0]} is not installed (Debian package "
                                f"{'xdg-utils' if argv[0].startswith('xdg-') else 'libglib2.0-bin'})")
    done = subprocess.run([tool, *argv[1:]], env=session.env, capture_output=True, text=True,
                          timeout=q.HANDOVER, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [part.decode() for part in f.read().split(b"\0")[:-1]]


class DeepLinkTest(E2ETestCase):
    time_limit = 300

    @classmethod
    def setUpClass(cls):
        q.binary()

    def test_start_makes_the_program_the_desktops_link_handler(self):
        with self.session(notifications=False) as session:
            os.makedirs(session.config_home, exist_ok=True)
            with open(mimeapps_path(session), "w", encoding="utf-8") as f:
                f.write(USER_MIMEAPPS)

            # Started as the desktop starts it for a link: the link its only argument.
            program = q.start(session, [LINK])
            q.wait_shown(session, program)
            entry, mimeapps = wait_registered(session)

            self.assertIn(f"Exec={os.path.realpath(q.binary())} %u\n", entry)
            self.assertIn(f"MimeType={HANDLER};\n", entry)
            self.assertIn("StartupWMClass=com.orvalis.quadrel\n", entry)
            # The icon the entry names, in the user's own icon theme folder:
            # every size the program carries, as the package installs them.
            self.assertIn("Icon=com.orvalis.quadrel\n", entry)
            icons = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "icons", "hicolor")
            for size in (16, 24, 32, 48, 64, 128, 256):
                folder = f"{size}x{size}"
                written = os.path.join(session.data_home, "icons", "hicolor", folder, "apps", "com.orvalis.quadrel.png")
                wait_until(lambda: os.path.exists(written), q.STARTUP, f"the program writes {written}")
                with open(written, "rb") as mine, open(os.path.join(icons, folder + ".png"), "rb") as source:
                    self.assertEqual(mine.read(), source.read(), written)

            for line in USER_MIMEAPPS.splitlines():
                if line != "x-scheme-handler/orvalis=stale.desktop":
                    self.assertIn(line + "\n", mimeapps, "the user's own lines survive")
            self.assertNotIn("stale.desktop", mimeapps, "the older handler is replaced")
            self.assertEqual(mimeapps.count(HANDLER + "="), 1, mimeapps)

            status, out, err = desktop_tool(session, "xdg-mime", "query", "default", HANDLER)
            self.assertEqual((status, out.strip()), (0, DESKTOP_ID), err)
            status, out, err = desktop_tool(session, "gio", "mime", HANDLER)
            self.assertEqual(status, 0, err)
            self.assertTrue(out.splitlines()[0].endswith(": " + DESKTOP_ID), out)
            self.assertTrue(program.running())

    def test_a_link_opened_on_the_desktop_starts_the_program_with_the_link_alone(self):
        if not shutil.which("xdg-open"):
            self.skipTest("xdg-open is not installed (Debian package xdg-utils)")
        with self.session(notifications=False) as session:
            first = q.start(session, [q.MINIMIZED])
            wait_registered(session)
            first.stop()
            wait_until(lambda: session.bus.owner_pid(q.APP_ID) is None, q.HANDOVER,
                       "the first copy let go of its name")

            # Not running: the desktop starts the program for the link.
            # The copy it starts writes to the standard error it inherits.
            started = session.launch(shutil.which("xdg-open"), [LINK])
            pid = wait_until(lambda: session.bus.owner_pid(q.APP_ID), q.STARTUP,
                             "a copy started by xdg-open owns the application's name")
            self.assertEqual(command_line(pid), [os.path.realpath(q.binary()), LINK])
            window = wait_until(lambda: session.x11.shown_windows(q.APP_ID, pid), q.STARTUP,
                                "the window of the copy started for the link is shown")[0]
            q.wait_tray_refused(started)

            # Running: the desktop's new copy hands the link over and ends.
            session.x11.request_close(window)
            q.wait_hidden(session, window)
            opener = session.launch(shutil.which("xdg-open"), ["orvalis://room/def-456"])
            self.assertEqual(opener.wait_exit(q.HANDOVER), 0, opener.stderr())
            wait_until(lambda: session.x11.is_viewable(window), q.REACTION, "the window comes back up")
            self.assertEqual(session.bus.owner_pid(q.APP_ID), pid, "the first copy runs on")

    def test_a_second_launch_with_or_without_a_link_brings_the_window_up(self):
        with self.session(notifications=False) as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            q.wait_tray_refused(program)
            wait_registered(session)
            for args in ([LINK], ["ORVALIS://room/abc-123/?x=1#y"], [q.MINIMIZED, LINK],
                         [LINK, q.MINIMIZED], ["orvalis://room/ab"], ["orvalis://ROOM/abc"]):
                with self.subTest(args=args):
                    session.x11.request_close(window)
                    q.wait_hidden(session, window)
                    status, second = q.launch_again(session, args)
                    self.assertEqual(status, 0, second.stderr())
                    self.assertEqual(q.wait_shown(session, program, q.REACTION), window)
                    self.assertTrue(program.running(), "the running copy survives the link")
                    self.assertEqual(session.bus.owner_pid(q.APP_ID), program.pid)


if __name__ == "__main__":
    unittest.main()
