"""End-to-end tests of what the web view gives pages as a browser would:
cookies kept between runs.

The program's compiled-in origin is the development origin http://localhost:3001;
a loopback server there stands in for the service. Runs inside a private
network namespace (see CMakeLists.txt)."""

import os
import sqlite3
import unittest

import quadrel as q
from harness import E2ETestCase, wait_until
from pages import PageServer

LOGIN_PAGE = ("""<!doctype html><meta charset="utf-8"><script>
fetch('/seen').then(() => fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'logged-in'})}));
</script>""", {"Set-Cookie": ["login=abc123; Max-Age=2592000; Path=/; HttpOnly",
                              "tab=xyz; Path=/; HttpOnly"]})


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


if __name__ == "__main__":
    unittest.main()
