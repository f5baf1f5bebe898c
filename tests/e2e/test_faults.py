"""End-to-end fault tests: what the desktop around the program does wrong.

The notification service going away and coming back, no session bus at all,
a home whose folders cannot be written, and two copies started at the same
moment. Each ends in the documented behaviour, observed from outside: the
page's answers, the window on the X server, what the program writes on its
error stream, and that it runs on. A page on the development origin runs one
step at a time and reports each answer. Runs inside a private network and
mount namespace (see CMakeLists.txt): port 3001 is ours, and a read-only bind
mount stops root as well as anybody.
"""

import contextlib
import os
import subprocess
import unittest

import quadrel as q
from harness import E2ETestCase, wait_until
from pages import PageServer, steps_page

LINK = "orvalis://room/abc-123"
ROOM_PATH = "/room/abc-123"
UNAVAILABLE_TRAY = "bandeja indisponível: "
UNAVAILABLE_LINKS = "registro de links indisponível: "

# The web application's page: a step runner, and the hook a running
# application gets links through.
PAGE = steps_page("""
  notify: (args) => attempt('notificar', args),
""", preamble="""
window.OrvalisDesktop = {abrirLink: (path) => report('link', {via: 'hook', path})};
report('page', {path: location.pathname});
""")


def error_lines(program, prefix):
    return [line for line in program.stderr().splitlines() if line.startswith(prefix)]


class FaultsTest(E2ETestCase):
    time_limit = 150

    def serve(self):
        server = PageServer(3001, {"/": PAGE, ROOM_PATH: PAGE})
        self.addCleanup(server.close)
        return server

    def test_notification_service_going_away_and_coming_back(self):
        server = self.serve()
        with self.session() as session:
            program = q.start(session)
            q.wait_shown(session, program)
            wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")

            self.assertTrue(server.step("notify", q.REACTION, {"titulo": "antes", "corpo": "1"})["ok"])
            self.assertEqual(session.notifications.process.stop(), [])
            gone = server.step("notify", q.REACTION, {"titulo": "durante", "corpo": "2"})
            self.assertFalse(gone["ok"], "a notification nobody can show is an error, not a success")
            self.assertTrue(gone["reason"].strip(), "the error names the reason")

            back = session.start_notifications()
            self.assertTrue(server.step("notify", q.REACTION, {"titulo": "depois", "corpo": "3"})["ok"])
            self.assertEqual([n.summary for n in back.notifications()], ["depois"])
            self.assertTrue(program.running())

    def test_without_a_session_bus_the_program_starts_and_shows_its_window(self):
        server = self.serve()
        with self.session() as session:
            nowhere = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={session.root_dir}/no-session-bus"}
            # Minimized on purpose: without a tray the window must come up anyway.
            program = session.launch(q.binary(), [q.MINIMIZED], extra_env=nowhere)
            q.wait_shown(session, program)
            lines = wait_until(lambda: error_lines(program, UNAVAILABLE_TRAY), q.REACTION,
                               "the missing tray is reported")
            self.assertEqual(len(lines), 1, lines)
            # The page still gets the host, and a notification fails with its reason.
            wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")
            answer = server.step("notify", q.REACTION, {"titulo": "sem barramento", "corpo": ""})
            self.assertFalse(answer["ok"])
            self.assertTrue(answer["reason"].strip())
            self.assertTrue(program.running())

    def test_unwritable_home_is_reported_and_the_program_runs_on(self):
        server = self.serve()
        with self.session() as session:
            frozen = os.path.join(session.root_dir, "frozen")
            folders = {name: os.path.join(frozen, name) for name in ("home", "config", "data", "cache")}
            for path in folders.values():
                os.makedirs(path)
            unwritable = {"HOME": folders["home"], "XDG_CONFIG_HOME": folders["config"],
                          "XDG_DATA_HOME": folders["data"], "XDG_CACHE_HOME": folders["cache"]}
            with read_only(frozen):
                program = q.start(session, extra_env=unwritable)
                q.wait_shown(session, program)
                lines = wait_until(lambda: error_lines(program, UNAVAILABLE_LINKS), q.REACTION,
                                   "the failed link registration is reported")
                self.assertEqual(len(lines), 1, lines)
                self.assertGreater(len(lines[0]), len(UNAVAILABLE_LINKS), "the line names the reason")
                wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")
                self.assertTrue(server.step("notify", q.REACTION, {"titulo": "casa", "corpo": ""})["ok"])
                self.assertTrue(program.running())

    def test_two_copies_started_together_make_one_window_and_the_link_arrives_once(self):
        server = self.serve()
        with self.session() as session:
            first = session.launch(q.binary(), [q.MINIMIZED])
            second = session.launch(q.binary(), [LINK])
            # One of them is the primary instance; the other hands over and ends.
            ended = wait_until(lambda: [p for p in (first, second) if not p.running()], q.STARTUP,
                               "one of the two copies ends")
            self.assertEqual(len(ended), 1)
            self.assertEqual(ended[0].returncode, 0, ended[0].stderr())
            primary = first if ended[0] is second else second
            self.assertEqual(session.bus.owner_pid(q.APP_ID), primary.pid)
            q.wait_shown(session, primary)

            # The link reaches the web application once: the room opened, or the
            # hook of the page that was already there.
            def link_arrivals():
                return [r for r in server.reports_so_far()
                        if r["kind"] == "link" or (r["kind"] == "page" and r["path"] == ROOM_PATH)]

            wait_until(link_arrivals, q.STARTUP, "the link reaches the web application")
            self.assertEqual(len(link_arrivals()), 1, link_arrivals())
            self.assertEqual(session.x11.shown_windows(q.APP_ID), session.x11.shown_windows(q.APP_ID, primary.pid))
            self.assertTrue(primary.running())


@contextlib.contextmanager
def read_only(folder):
    """folder is read-only for everybody, root too, while the block runs (a bind mount remounted read-only)."""
    bound = subprocess.run(["mount", "--bind", folder, folder], capture_output=True, text=True)
    if bound.returncode != 0:
        raise unittest.SkipTest(f"cannot bind-mount {folder}: {bound.stderr.strip()}")
    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", folder, folder], check=True, capture_output=True)
        yield
    finally:
        # Lazily: the program still running in the block's test may hold the folder.
        subprocess.run(["umount", "--lazy", folder], check=True, capture_output=True)


if __name__ == "__main__":
    unittest.main()
