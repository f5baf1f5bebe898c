"""End-to-end tests of what the web view gives pages as a browser would:
cookies kept between runs and page zoom.

The program's compiled-in origin is the development origin http://localhost:3001;
a loopback server there stands in for the service. Runs inside a private
network namespace (see CMakeLists.txt)."""

import os
import sqlite3
import subprocess
import unittest

import quadrel as q
from harness import E2ETestCase, wait_until
from pages import PageServer, steps_page

LOGIN_PAGE = ("""<!doctype html><meta charset="utf-8"><script>
fetch('/seen').then(() => fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'logged-in'})}));
</script>""", {"Set-Cookie": ["login=abc123; Max-Age=2592000; Path=/; HttpOnly",
                              "tab=xyz; Path=/; HttpOnly"]})

MEASURE_PAGE = steps_page("measure: async () => ({width: innerWidth, ratio: devicePixelRatio}),")


def xdotool(session, *args):
    subprocess.run(["xdotool", *args], env=session.env, check=True, capture_output=True, timeout=q.REACTION)


def cookies_sent(server, path):
    """The Cookie headers of the requests for path so far, as {name: value} each."""
    with server._lock:
        headers = [h for p, h in server.request_headers if p == path]
    sent = []
    for h in headers:
        pairs = [c.strip().split("=", 1) for c in (h.get("Cookie") or "").split(";") if "=" in c]
        sent.append({name: value for name, value in pairs})
    return sent


class CookiesTest(E2ETestCase):
    time_limit = 240

    def test_a_cookie_with_an_expiry_survives_a_restart_and_a_session_cookie_does_not(self):
        server = PageServer(3001, {"/": LOGIN_PAGE})
        self.addCleanup(server.close)
        with self.session() as session:
            first = q.start(session)
            server.report("logged-in", q.STARTUP)
            self.assertEqual(cookies_sent(server, "/seen"), [{"login": "abc123", "tab": "xyz"}],
                             "within the run both cookies go back to the service")
            self.assertEqual(first.stop(), [])

            store = os.path.join(session.data_home, q.APP_ID, "cookies.sqlite")
            with sqlite3.connect(f"file:{store}?mode=ro", uri=True) as db:
                kept = sorted(row[0] for row in db.execute("SELECT name FROM moz_cookies"))
            self.assertEqual(kept, ["login"], "only the cookie with an expiry is written down")

            with server._lock:
                server.request_headers.clear()
            q.start(session)
            wait_until(lambda: cookies_sent(server, "/"), q.STARTUP, "the next run asks for the page")
            self.assertEqual(cookies_sent(server, "/")[0], {"login": "abc123"},
                             "the next run's first request carries the kept cookie and not the session one")


class ZoomTest(E2ETestCase):
    time_limit = 240

    def test_keys_and_wheel_zoom_the_page_in_steps_and_ctrl_0_restores_it(self):
        server = PageServer(3001, {"/": MEASURE_PAGE})
        self.addCleanup(server.close)
        # A window manager gives the window the keyboard focus, as on a desktop.
        with self.session(window_manager=True) as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            plain = server.step("measure", q.STARTUP)
            xdotool(session, "windowactivate", "--sync", str(window))
            wait_until(lambda: session.x11.has_input_focus(window), q.REACTION, "the window has the focus")

            def zoom_after(*keys):
                """The page's zoom (its width at 100 % over its width now) once it changed from the last."""
                before = server.step("measure", q.REACTION)["width"]
                xdotool(session, *keys)
                now = wait_until(lambda: (lambda w: w if w != before else None)(
                    server.step("measure", q.REACTION)["width"]), q.REACTION, f"{keys} changes the page")
                return round(plain["width"] / now, 2)

            self.assertEqual(zoom_after("key", "ctrl+equal"), 1.1)
            self.assertEqual(zoom_after("key", "ctrl+plus"), 1.25)
            self.assertEqual(zoom_after("key", "ctrl+0"), 1.0)
            self.assertEqual(zoom_after("key", "ctrl+minus"), 0.9)
            geometry = session.x11.geometry(window)
            xdotool(session, "mousemove", str(geometry.x + geometry.width // 2), str(geometry.y + geometry.height // 2))
            self.assertEqual(zoom_after("keydown", "ctrl", "click", "4", "keyup", "ctrl"), 1.0, "wheel up grows")
            self.assertEqual(zoom_after("keydown", "ctrl", "click", "5", "keyup", "ctrl"), 0.9, "wheel down shrinks")
            self.assertEqual(server.step("measure", q.REACTION)["ratio"], plain["ratio"],
                             "the zoom is the page's, not the screen's pixel ratio")


if __name__ == "__main__":
    unittest.main()
