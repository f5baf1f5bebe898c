"""End-to-end tests of the program's foundation: start-up, single instance, the main window, close to tray.

Each test runs the real program in a private desktop of its own (harness.Session)
and looks at it only from outside: X11 window properties and pixels, the
session bus, the notification server's recorded calls, exit status and output.
"""

import os
import time
import unittest

import quadrel as q
from harness import SCREEN_HEIGHT, SCREEN_WIDTH, E2ETestCase, Rect, holds_throughout, wait_until

# A white web view before the page paints is the fault to catch: a frame
# this bright anywhere near its whole area is not the dark boot page, whose
# only light parts are a line of text and, on the error card, one button.
DARK_MEAN_LUMINANCE = 0.2
DARK_BRIGHT_FRACTION = 0.1
DARK_WATCH_SECONDS = 3


class FoundationTest(E2ETestCase):
    time_limit = 300

    @classmethod
    def setUpClass(cls):
        # One clear error for the whole class when the build did not say where the programs are.
        q.binary()
        q.badconfig_binary()

    def test_main_window_is_the_configured_frameless_window(self):
        with self.session() as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            x11 = session.x11

            instance, class_name = x11.wm_class(window)
            self.assertEqual(instance, q.APP_ID)
            self.assertEqual(class_name.lower(), q.APP_ID)
            self.assertEqual(x11.title(window), q.TITLE)
            self.assertEqual(x11.decorations(window), 0,
                             "_MOTIF_WM_HINTS must ask the window manager for no decorations")
            hints = x11.size_hints(window)
            self.assertEqual(hints.min_size, q.MIN_SIZE)
            self.assertIsNone(hints.max_size, "the window has no maximum size")

            geometry = x11.geometry(window)
            self.assertEqual((geometry.width, geometry.height), q.DEFAULT_SIZE)
            self.assertAlmostEqual(geometry.x, (SCREEN_WIDTH - geometry.width) / 2, delta=1)
            self.assertAlmostEqual(geometry.y, (SCREEN_HEIGHT - geometry.height) / 2, delta=1)
            self.assertEqual(x11.app_windows(q.APP_ID), [window], "the program has one window")

    def test_on_a_screen_smaller_than_the_window_without_a_window_manager_the_window_fits_inside_it(self):
        # Nobody fits the window to the screen but the program itself. The
        # smaller screen cannot hold even the minimum size.
        for screen in [(1024, 600), (800, 480)]:
            with self.subTest(screen=screen), self.session(screen=screen) as session:
                program = q.start(session)
                window = q.wait_shown(session, program)
                x11 = session.x11
                self.assertEqual(x11.screen_size(), screen)
                geometry = x11.geometry(window)
                self.assertEqual((geometry.x, geometry.y, geometry.width, geometry.height), (0, 0) + screen,
                                 "the whole window on the screen, filling it")
                # The minimum it may be resized to gives way to the screen as well.
                hints = x11.size_hints(window)
                self.assertEqual(hints.min_size, (min(q.MIN_SIZE[0], screen[0]), min(q.MIN_SIZE[1], screen[1])))

    def test_window_is_dark_from_the_first_frame(self):
        with self.session() as session:
            x11 = session.x11
            program = session.launch(q.binary())
            # Polled tightly so that the first capture is as close to the map as possible.
            window = wait_until(lambda: x11.shown_windows(q.APP_ID, program.pid), q.STARTUP,
                                "the main window is shown", interval=0.005)[0]
            captures = [("first frame", x11.capture(window))]

            # Then small patches clear of the page's text, often, so that a
            # short white flash between two full captures is still seen.
            size = x11.geometry(window)
            patches = [Rect(int(size.width * 0.07), int(size.height * 0.22), 200, 200),
                       Rect(int(size.width * 0.79), int(size.height * 0.67), 200, 200)]
            end = time.monotonic() + DARK_WATCH_SECONDS
            next_full = 0
            while time.monotonic() < end:
                for patch in patches:
                    captures.append((f"patch {tuple(patch)}", x11.capture(window, patch)))
                if time.monotonic() >= next_full:
                    captures.append(("full frame", x11.capture(window)))
                    next_full = time.monotonic() + 0.5

            for number, (label, image) in enumerate(captures):
                luminance, bright = image.mean_luminance(), image.bright_fraction()
                if luminance >= DARK_MEAN_LUMINANCE or bright >= DARK_BRIGHT_FRACTION:
                    path = os.path.join(session.log_dir, f"not-dark-{number}.png")
                    image.save_png(path)
                    self.fail(f"capture {number} ({label}, of {len(captures)}) is not dark: mean "
                              f"luminance {luminance:.3f}, {bright:.1%} white pixels; saved as {path}")

    START_ARGUMENTS = [
        (["--minimized"], False),
        (["algo", "--minimized"], False),
        (["--minimized", "algo"], False),
        (["--Minimized"], True),  # matched as a whole and case-sensitively
    ]

    def test_minimized_argument_keeps_the_window_hidden_until_a_second_launch(self):
        for args, shown in self.START_ARGUMENTS:
            # A desktop with a tray area: without one the program must show
            # its window whatever the arguments, so nobody is left without a way back.
            with self.subTest(args=args), self.session(tray=True) as session:
                maps = session.watch_maps()
                program = q.start(session, args)
                if shown:
                    q.wait_shown(session, program)
                    continue
                # No event says "setup decided not to show the window"; watch
                # every map on the display for a while after start-up instead.
                holds_throughout(lambda: program.running() and not maps.mapped(),
                                 DARK_WATCH_SECONDS,
                                 f"started with {args}: the program runs on and maps no window")

                status, _ = q.launch_again(session)
                self.assertEqual(status, 0)
                q.wait_shown(session, program, q.REACTION)

    def test_second_launch_hands_over_to_the_running_copy_and_ends(self):
        with self.session() as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            maps = session.watch_maps()
            for args in ([], [q.MINIMIZED]):
                with self.subTest(args=args):
                    status, second = q.launch_again(session, args)
                    self.assertEqual(status, 0)
                    self.assertTrue(program.running(), "the first copy runs on")
                    self.assertEqual(session.bus.owner_pid(q.APP_ID), program.pid)
                    self.assertEqual(session.x11.shown_windows(q.APP_ID), [window],
                                     "the first copy's window stays shown, and it is the only one")
            self.assertEqual([w for w in maps.mapped() if w != window], [],
                             "the second copies mapped no window of their own")

    def test_second_launch_brings_the_window_back_restored_and_focused(self):
        with self.session(window_manager=True) as session:
            x11 = session.x11
            program = q.start(session)
            window = q.wait_shown(session, program)
            q.wait_tray_refused(program)
            self._wait_focused(session, window, "started without arguments")

            for hidden_by, args in [("close", []), ("close", [q.MINIMIZED]),
                                    ("minimize", []), ("minimize", [q.MINIMIZED])]:
                with self.subTest(hidden_by=hidden_by, second_launch=args):
                    if hidden_by == "close":
                        x11.request_close(window)
                    else:
                        x11.request_minimize(window)
                        wait_until(lambda: x11.wm_state(window) == "iconic", q.REACTION,
                                   "the window manager iconified the window")
                    q.wait_hidden(session, window)
                    self.assertFalse(x11.has_input_focus(window))

                    status, _ = q.launch_again(session, args)
                    self.assertEqual(status, 0)
                    wait_until(lambda: x11.is_viewable(window) and x11.wm_state(window) == "normal",
                               q.REACTION, "the window is shown in the normal state")
                    self.assertNotIn("_NET_WM_STATE_HIDDEN", x11.net_wm_state(window))
                    self._wait_focused(session, window, f"after a second launch with {args}")

    def _wait_focused(self, session, window, when):
        x11 = session.x11
        wait_until(lambda: x11.has_input_focus(window) and x11.active_window() == window,
                   q.REACTION, f"{when}: the main window has the keyboard focus and is active")

    def test_close_hides_the_window_and_says_so_once(self):
        with self.session() as session:
            x11, server = session.x11, session.notifications
            program = q.start(session)
            window = q.wait_shown(session, program)
            q.wait_tray_refused(program)

            x11.request_close(window)
            q.wait_hidden(session, window)
            wait_until(server.notifications, q.REACTION, "the first close sends a notification")
            self.assertTrue(program.running(), "closing the window does not end the program")

            self.assertEqual(q.launch_again(session)[0], 0)
            self.assertEqual(q.wait_shown(session, program, q.REACTION), window)
            x11.request_close(window)
            q.wait_hidden(session, window)
            # The next launch is answered by the program's main loop after it
            # has handled the close, so a second notice would already be out.
            self.assertEqual(q.launch_again(session)[0], 0)
            q.wait_shown(session, program, q.REACTION)
            holds_throughout(lambda: len(server.notifications()) == 1, 1,
                             "the second close sends no notification")
            self.assertTrue(program.running(), "closing the window does not end the program")

            [notice] = server.notifications()
            self.assertEqual(notice.app_name, q.NOTICE_APP_NAME)
            self.assertEqual(notice.summary, q.NOTICE_SUMMARY)
            self.assertEqual(notice.body, q.NOTICE_BODY)
            self.assertEqual(notice.hints.get("desktop-entry"), q.APP_ID,
                             "the desktop groups the notice under the application")

    def test_close_without_a_notification_service_still_hides_the_window(self):
        with self.session(notifications=False) as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            q.wait_tray_refused(program)
            for close in (1, 2):
                with self.subTest(close=close):
                    session.x11.request_close(window)
                    q.wait_hidden(session, window)
                    self.assertTrue(program.running(), "closing the window does not end the program")
                    self.assertEqual(q.launch_again(session)[0], 0)
                    self.assertEqual(q.wait_shown(session, program, q.REACTION), window)

    def test_unusable_configuration_ends_the_program_with_the_fatal_message(self):
        with self.session() as session:
            maps = session.watch_maps()
            program = session.launch(q.badconfig_binary())
            status = program.wait_exit(q.STARTUP)
            stderr = program.stderr()

            self.assertGreater(status, 0, f"a non-zero exit, not a signal; stderr:\n{stderr}")
            fatal = [line for line in stderr.splitlines() if line.startswith(q.FATAL_PREFIX)]
            self.assertEqual(len(fatal), 1, f"one fatal line in stderr:\n{stderr}")
            self.assertTrue(fatal[0][len(q.FATAL_PREFIX):].strip(),
                            "the error's description follows the prefix")
            self.assertEqual(maps.mapped(), [], "no window was ever mapped")
            self.assertEqual(session.notifications.notifications(), [])


if __name__ == "__main__":
    unittest.main()
