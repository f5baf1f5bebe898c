"""End-to-end tests of the network as users have it: a proxy between the
program and the service, a server in trouble while the application reloads,
a captive portal, and the user's ways back (F5, the tray's "Abrir o Quadrel").

Runs inside a private network namespace (see CMakeLists.txt): the
development origin http://localhost:3001 is ours. Each case is checked from
outside: what the proxy and the page servers were asked for, what the
application's page reports from inside the program, and the window as
captured from the X server (kept with the artifacts, to be looked at).
"""

import os
import subprocess

import quadrel as q
from fixtures.logging_proxy import LoggingProxy
from harness import E2ETestCase, holds_throughout, wait_until
from pages import PageServer, steps_page
from test_service_link import white_button
from test_tray import wait_for_item

ORIGIN = "http://localhost:3001"
LINK = "orvalis://room/abc-123"
ROOM = "/room/abc-123"
COOKIE = "sessao=usuario-1; Path=/; HttpOnly"
PORTAL_PORT = 3003
PORTAL = f"http://127.0.0.1:{PORTAL_PORT}/login"
QUIET_SECONDS = 2

# The web application's page: it reports where it is, and reloads itself
# when told to, as an application does after a new deployment.
APP_PAGE = steps_page("""
  reload: () => { setTimeout(() => location.reload(), 100); return {ok: true}; },
""", preamble="""
document.write('<h1 style="color:#e8e9ec;font:24px sans-serif">Sala ' + location.pathname + '</h1>');
report('loaded', {path: location.pathname});
""")
PORTAL_PAGE = """<!doctype html><meta charset="utf-8"><title>Hotel</title>
<body style="background:#fff"><h1>Entre na rede do hotel</h1>
<script>fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'portal'})});</script>"""


def xdotool(session, *args):
    subprocess.run(["xdotool", *args], env=session.env, check=True, capture_output=True, timeout=q.REACTION)


def shows_card(session, window):
    return white_button(session.x11.capture(window)) is not None


class NetworkTest(E2ETestCase):
    time_limit = 240

    def serve(self, port, pages, **kwargs):
        server = PageServer(port, pages, **kwargs)
        self.addCleanup(server.close)
        return server

    def save(self, session, window, name):
        folder = os.environ.get("QUADREL_E2E_ARTIFACTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            session.x11.capture(window).save_png(os.path.join(folder, f"network-{name}.png"))

    def loads(self, app):
        return [r for r in app.reports_so_far() if r["kind"] == "loaded"]

    def wait_loads(self, app, count, what):
        return wait_until(lambda: len(self.loads(app)) >= count and self.loads(app), q.STARTUP, what)[-1]

    def press(self, session, window, key):
        xdotool(session, "windowactivate", "--sync", str(window))
        wait_until(lambda: session.x11.has_input_focus(window), q.REACTION, "the window has the keyboard")
        xdotool(session, "key", key)

    # --- Proxies -------------------------------------------------------------

    def behind_a_proxy(self, extra_env, prepare=None):
        # Nothing listens on 3001: the name localhost:3001 reaches the
        # application only through the proxy, which knows it as port 3002.
        app = self.serve(3002, {"/": APP_PAGE, ROOM: APP_PAGE})
        proxy = LoggingProxy(3128, {"localhost:3001": ("127.0.0.1", 3002)})
        self.addCleanup(proxy.close)
        with self.session() as session:
            if prepare:
                prepare(session)
            program = q.start(session, [LINK], extra_env=extra_env)
            window = q.wait_shown(session, program)
            loaded = self.wait_loads(app, 1, "the application opens through the proxy")
            self.assertEqual(loaded["path"], ROOM)
            seen = proxy.seen()
            self.assertIn(("GET", ORIGIN + "/desktop/latest.json"), seen, "the update check goes through it")
            self.assertIn(("GET", ORIGIN + "/api/version"), seen, "the probe goes through it")
            self.assertIn(("GET", ORIGIN + ROOM), seen, "the web view goes through it")
            return session, window

    def test_the_proxy_the_environment_names(self):
        self.behind_a_proxy({"http_proxy": "http://127.0.0.1:3128", "no_proxy": "",
                             "HTTP_PROXY": "", "https_proxy": "", "HTTPS_PROXY": ""})

    def test_the_proxy_the_desktop_settings_name(self):
        def desktop_settings(session):
            # GLib's keyfile settings backend: what a GNOME session's
            # "Network proxy: manual" writes, on the session's own disk.
            folder = os.path.join(session.config_home, "glib-2.0", "settings")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "keyfile"), "w") as f:
                f.write("[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
                        "[system/proxy/http]\nhost='127.0.0.1'\nport=3128\n")

        self.behind_a_proxy({"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME",
                             "http_proxy": "", "HTTP_PROXY": "", "no_proxy": ""}, desktop_settings)

    def test_a_proxy_asking_for_credentials_is_a_failure_the_card_tells(self):
        app = self.serve(3002, {"/": APP_PAGE})
        proxy = LoggingProxy(3128, {"localhost:3001": ("127.0.0.1", 3002)}, credentials_required=True)
        self.addCleanup(proxy.close)
        with self.session() as session:
            program = q.start(session, extra_env={"http_proxy": proxy.address, "no_proxy": ""})
            window = q.wait_shown(session, program)
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the boot page shows its error card")
            self.assertIn(("GET", ORIGIN + "/api/version"), proxy.seen())
            self.assertEqual(app.requests, [], "nothing passed the proxy")
            self.save(session, window, "proxy-407-card")

    # --- A server in trouble during a reload ---------------------------------

    def outage_during_reload(self, session, app):
        program = q.start(session, [LINK])
        window = q.wait_shown(session, program)
        self.wait_loads(app, 1, "the application opens on the room")
        self.assertTrue(app.page_requests[-1][1] is None, "the first visit logs the user in")

        app.outage = 503
        app.start_step("reload")
        wait_until(lambda: shows_card(session, window), q.STARTUP,
                   "the boot page's card replaces the server's error page")
        self.assertEqual(app.requests.count(ROOM), 2, "the page reloaded itself into the outage")
        self.save(session, window, "503-card")
        # Nothing tries again by itself.
        asked = app.requests.count("/api/version")
        holds_throughout(lambda: app.requests.count("/api/version") == asked and shows_card(session, window),
                         QUIET_SECONDS, "the card waits for the user")
        app.outage = None
        return program, window

    def assert_back_in_the_room(self, session, window, app, before):
        loaded = self.wait_loads(app, before + 1, "the application comes back")
        self.assertEqual(loaded["path"], ROOM, "the room the user was in")
        path, cookie = app.page_requests[-1]
        self.assertEqual(path, ROOM)
        self.assertEqual(cookie, COOKIE.split(";")[0], "still logged in")
        wait_until(lambda: not shows_card(session, window), q.REACTION, "the card is gone")

    def test_a_reload_during_an_outage_then_f5_brings_the_room_back_logged_in(self):
        app = self.serve(3001, {"/": APP_PAGE, ROOM: APP_PAGE}, cookie=COOKIE)
        with self.session(window_manager=True) as session:
            program, window = self.outage_during_reload(session, app)
            before = len(self.loads(app))
            self.press(session, window, "F5")
            self.assert_back_in_the_room(session, window, app, before)
            self.save(session, window, "503-after-f5")

            # On the application itself, Ctrl+R reloads the page it is on.
            before = len(self.loads(app))
            self.press(session, window, "ctrl+r")
            self.assertEqual(self.wait_loads(app, before + 1, "Ctrl+R reloads the page")["path"], ROOM)
            self.assertTrue(program.running())

    def test_a_reload_during_an_outage_then_the_trays_abrir_brings_the_room_back(self):
        app = self.serve(3001, {"/": APP_PAGE, ROOM: APP_PAGE}, cookie=COOKIE)
        with self.session(tray=True) as session:
            program, window = self.outage_during_reload(session, app)
            item = wait_for_item(session, program)
            before = len(self.loads(app))
            item.click("Abrir o Quadrel")
            self.assert_back_in_the_room(session, window, app, before)
            self.save(session, window, "503-after-tray")

            # On the application, "Abrir" only brings the window up.
            served = len(app.page_requests)
            item.click("Abrir o Quadrel")
            holds_throughout(lambda: len(app.page_requests) == served, QUIET_SECONDS,
                             "no reload of a page that is fine")

    def test_a_reload_during_an_outage_then_a_second_launch_brings_the_room_back(self):
        app = self.serve(3001, {"/": APP_PAGE, ROOM: APP_PAGE}, cookie=COOKIE)
        with self.session() as session:
            program, window = self.outage_during_reload(session, app)
            before = len(self.loads(app))
            status, _second = q.launch_again(session)
            self.assertEqual(status, 0)
            self.assert_back_in_the_room(session, window, app, before)
            self.assertTrue(program.running())

    # --- A captive portal ----------------------------------------------------

    def captive_portal(self, portal_pages, portal_files, name):
        app = self.serve(3001, {"/": APP_PAGE, ROOM: APP_PAGE}, cookie=COOKIE)
        portal = self.serve(PORTAL_PORT, portal_pages, files=portal_files)
        app.captive = PORTAL
        with self.session(window_manager=True) as session:
            program = q.start(session, [LINK])
            window = q.wait_shown(session, program)
            # The probe followed the portal's redirect and did not take its answer for the service's.
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the boot page shows its error card")
            self.assertIn("/api/version", app.requests)
            self.assertIn("/login", portal.requests)
            self.assertEqual([r for r in portal.reports_so_far() if r["kind"] == "portal"], [],
                             "the portal's page is never shown")
            self.assertEqual(self.loads(app), [])
            self.save(session, window, f"portal-{name}-card")

            # The user gets through the portal; the retry key brings the room.
            app.captive = None
            self.press(session, window, "F5")
            self.wait_loads(app, 1, "the application opens")
            # On screen too: until the room has painted, the window still
            # shows the card, which the next step would take for its own.
            wait_until(lambda: not shows_card(session, window), q.STARTUP, "the room replaces the card")

            # The portal again while the application reloads itself.
            app.captive = PORTAL
            app.start_step("reload")
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the card replaces the portal")
            self.assertEqual([r for r in portal.reports_so_far() if r["kind"] == "portal"], [])
            self.save(session, window, f"portal-{name}-after-reload")
            downloads = [os.path.join(d, f) for d, _, files in os.walk(session.home) for f in files
                         if f.startswith("login")]
            self.assertEqual(downloads, [], "no file is saved in place of the application")

            app.captive = None
            before = len(self.loads(app))
            self.press(session, window, "F5")
            self.assertEqual(self.wait_loads(app, before + 1, "the application comes back")["path"], ROOM)
            self.assertTrue(program.running())

    def test_a_captive_portals_page_never_replaces_the_application(self):
        self.captive_portal({"/login": PORTAL_PAGE}, None, "html")

    def test_a_captive_portals_file_never_replaces_the_application(self):
        self.captive_portal({}, {"/login": ({"Content-Type": "application/octet-stream"}, b"\0portal" * 64)},
                            "file")


if __name__ == "__main__":
    import unittest
    unittest.main()
