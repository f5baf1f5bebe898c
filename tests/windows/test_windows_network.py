"""The Windows program's answers to the network, under Wine, through the
stand-in engine: a server in trouble while the application reloads itself,
a captive portal in place of the service, and the user's ways back (F5,
Ctrl+R, the tray's "Abrir o Quadrel", a second launch).

Run by make test-windows (scripts/test-windows.sh), which provides the Wine
prefix and a private X server:
    test_windows_network.py <program beside the stand-in engine> <window_probe.exe>
The stand-in engine answers the view's loads as the test tells it (their
status, a redirection, a file); the program's own probe and its WinHTTP
requests reach the loopback servers here for real. Each case is checked
from outside: what the servers were asked for, what the program asked of
the engine (the stand-in's record), and the screen.
"""

import http.server
import os
import socket
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_windows_page as page  # noqa: E402
import test_windows_program as program_test  # noqa: E402
from test_windows_page import BOOT_URL, SERVICE, STARTED, WINE  # noqa: E402

WINESERVER = "/usr/lib/wine/wineserver"
from harness.waiting import holds_throughout, wait_until  # noqa: E402
from harness.windows import X11  # noqa: E402

PORTAL = "http://127.0.0.1:3003/login"
ROOM = SERVICE + "/room/abc-123"
QUIET_SECONDS = 2
VK_F5, VK_R = 0x74, 0x52
RELOAD = 0  # COREWEBVIEW2_NAVIGATION_KIND_RELOAD


def card(kind, detail=""):
    return f"window.mostrarErro && window.mostrarErro('{kind}', '{detail}')"


def make_prefix():
    """A Wine prefix, and so a Wine server, made inside the test's network
    namespace: the server makes the program's sockets."""
    folder = page.tempfile.mkdtemp(prefix="quadrel-windows-network-prefix.")
    os.environ["WINEPREFIX"] = os.path.join(folder, "prefix")
    subprocess.run([WINE, "wineboot.exe", "--init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300, check=True)
    subprocess.run([WINESERVER, "-w"], timeout=300, check=True)
    return folder


class Server:
    """A loopback server on both addresses "localhost" may stand for. The
    service: /api/version answers `status`, unless `captive` is set, when
    every path is redirected there. The portal: its page at /login."""

    def __init__(self, port, log, portal=False):
        self.status = 503
        self.captive = None
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                if server.captive:
                    self.send_response(302)
                    self.send_header("Location", server.captive)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if portal:
                    code, kind, body = 200, "text/html", b"<h1>Entre na rede do hotel</h1>"
                else:
                    code = server.status if self.path == "/api/version" else 404
                    kind, body = "application/json", b'{"version":"1"}' if code == 200 else b"{}"
                self.send_response(code)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, form, *args):
                with open(log, "a") as requests:
                    requests.write(form % args + "\n")

        class Server6(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6

        self.servers = [http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)]
        if not portal:
            self.servers.append(Server6(("::1", port), Handler))
        for each in self.servers:
            threading.Thread(target=each.serve_forever, daemon=True).start()

    def asked(self, path):
        return self.requests.count(path)

    def close(self):
        for each in self.servers:
            each.shutdown()
            each.server_close()


class WindowsNetwork(page.WindowsPage):
    # Wine's tray, from test_windows_program.
    tray_icon_point = program_test.WindowsProgram.tray_icon_point
    click_tray = program_test.WindowsProgram.click_tray
    choose_from_tray_menu = program_test.WindowsProgram.choose_from_tray_menu

    def setUp(self):
        self.logs = page.tempfile.mkdtemp(prefix="quadrel-windows-network.")
        self.addCleanup(page.shutil.rmtree, self.logs, True)
        self.addCleanup(self.show_logs_on_failure)
        self.runs = 0
        self.fresh_run()
        self.service = Server(3001, os.path.join(self.logs, "service.log"))
        self.addCleanup(self.service.close)
        self.x11 = X11(os.environ["DISPLAY"])
        self.addCleanup(self.x11.close)

    def fresh_run(self):
        """The next program gets a record and commands of its own: the
        stand-in does every line of its command file from the start."""
        if getattr(self, "process", None):
            self.stop(self.process)
        self.runs += 1
        self.record = os.path.join(self.logs, f"standin-calls-{self.runs}.txt")
        self.control = os.path.join(self.logs, f"standin-control-{self.runs}.txt")
        open(self.control, "w").close()

    def screenshot(self, name):
        """The screen as the user would see it, kept beside the logs (shown on failure)."""
        folder = os.environ.get("QUADREL_WINDOWS_SCREENSHOTS", self.logs)
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, f"network-{name}.png")],
                       check=True, timeout=STARTED, capture_output=True)

    def navigations(self):
        return self.arguments("ICoreWebView2::Navigate")

    def scripts(self):
        return self.arguments("ICoreWebView2::ExecuteScript")

    def key(self, code, ctrl=False):
        handled = len([line for line in self.arguments("tecla") if line.startswith(f"{code} ")])
        self.drive(tecla=code, ctrl=ctrl)
        wait_until(lambda: len([line for line in self.arguments("tecla") if line.startswith(f"{code} ")]) > handled,
                   STARTED, f"the key {code} reached the view")
        self.assertEqual(self.arguments("tecla")[-1], f"{code} ctrl={int(ctrl)} tratada=1",
                         "taken by the program before the page")

    def in_the_room(self):
        """The program on the service's room, as the page's own link would take it."""
        self.open_service()
        self.drive(documento=ROOM, usuario=True)
        self.wait_record(f"documento {ROOM}", "the room is open")

    def outage_during_reload(self, status=503, **engine):
        self.in_the_room()
        navigations = len(self.navigations())
        self.service.status = status
        # The application reloads itself (a new deployment): the server answers its error.
        asked = self.service.asked("/api/version")
        self.drive(documento=ROOM, tipo=RELOAD, status=status, **engine)
        wait_until(lambda: self.navigations()[navigations:] == [BOOT_URL], STARTED, "back to the boot page")
        wait_until(lambda: card("HTTP", str(status)) in self.scripts(), STARTED, "the card tells the status")
        # The answer itself, not a failed load the probe then explains; and
        # nothing tries again by itself.
        holds_throughout(lambda: self.service.asked("/api/version") == asked and
                         self.navigations()[navigations:] == [BOOT_URL], QUIET_SECONDS, "the card waits for the user")
        return len(self.navigations())

    def wait_back(self, navigations, address, what):
        wait_until(lambda: self.navigations()[navigations:] == [address], STARTED, what)
        wait_until(lambda: self.arguments("documento")[-1] == address, STARTED, "its document is in place")

    # -- a server in trouble while the application reloads ----------------

    def test_an_error_answer_during_a_reload_goes_to_the_card_and_f5_brings_the_page_back(self):
        # A 5xx keeps the address for the way back; a 4xx would only answer
        # the same again, so the way back is the application's start. An
        # older engine tells the status only with the document's response.
        for status, back_to, engine in [(503, ROOM, {}), (429, SERVICE, {}), (502, ROOM, {"motor_antigo": True})]:
            with self.subTest(status=status, **engine):
                self.fresh_run()
                navigations = self.outage_during_reload(status, **engine)
                if status == 503:
                    self.screenshot("503-card")
                self.service.status = 200
                asked = self.service.asked("/api/version")
                self.key(VK_F5)
                self.wait_back(navigations, back_to, "F5 on the card is its retry, once the service answers")
                self.assertGreater(self.service.asked("/api/version"), asked, "the probe asked the service")

    def test_on_the_application_ctrl_r_and_f5_reload_and_its_own_pages_stay(self):
        self.in_the_room()
        for code, ctrl in [(VK_R, True), (VK_F5, False)]:
            navigations = len(self.navigations())
            self.key(code, ctrl)
            self.wait_back(navigations, ROOM, "the page it is on is loaded again")
        # The application's own pages for these statuses, with its way on, stay.
        navigations = len(self.navigations())
        for status in [401, 403, 404, 410]:
            shown = f"concluida {len(self.arguments('navegacao')) + 1} {ROOM} status={status}"
            self.drive(documento=ROOM, tipo=RELOAD, status=status)
            self.wait_record(shown, f"the {status} page is shown")
        self.assertEqual(self.navigations()[navigations:], [], "no way back asked for")
        # R alone is the page's.
        self.drive(tecla=VK_R)
        wait_until(lambda: self.arguments("tecla")[-1:] == [f"{VK_R} ctrl=0 tratada=0"], STARTED,
                   "R alone goes to the page")

    def test_a_second_launch_and_the_trays_abrir_bring_the_page_back(self):
        for way in ["the tray's Abrir o Quadrel", "a second launch"]:
            with self.subTest(way):
                self.fresh_run()
                navigations = self.outage_during_reload()
                self.service.status = 200
                if way == "a second launch":
                    second = subprocess.run([WINE, page.PROGRAM], timeout=STARTED, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    self.assertEqual(second.returncode, 0)
                else:
                    self.choose_from_tray_menu(1)
                self.wait_back(navigations, ROOM, f"{way} brings the room back")
                # On the application it only brings the window up.
                navigations = len(self.navigations())
                if way == "a second launch":
                    subprocess.run([WINE, page.PROGRAM], timeout=STARTED, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, check=True)
                else:
                    self.choose_from_tray_menu(1)
                holds_throughout(lambda: self.navigations()[navigations:] == [], QUIET_SECONDS,
                                 "no reload of a page that is fine")

    # -- a captive portal ---------------------------------------------------

    def test_a_captive_portal_never_replaces_the_application(self):
        portal = Server(3003, os.path.join(self.logs, "portal.log"), portal=True)
        self.addCleanup(portal.close)
        self.service.status = 200
        self.service.captive = PORTAL
        self.start()
        # The probe followed the portal's redirect and did not take its answer for the service's.
        wait_until(lambda: card("OFFLINE") in self.scripts(), STARTED, "the probe's card: no service")
        self.assertGreater(self.service.asked("/api/version"), 0)
        self.assertGreater(portal.asked("/login"), 0, "the probe was sent to the portal")
        self.assertEqual(self.navigations(), [BOOT_URL], "the window never went to the portal")
        self.screenshot("portal-card")

        # The user gets through the portal; the retry key brings the application.
        self.service.captive = None
        navigations = len(self.navigations())
        self.key(VK_F5)
        self.wait_back(navigations, SERVICE, "the application opens")

        # The portal again while the application reloads itself, its answer a
        # page or a file: the engine is stopped at the redirection.
        for name, answer in [("html", {}), ("file", {"arquivo": True})]:
            with self.subTest(name):
                self.drive(documento=ROOM, usuario=True)
                self.wait_record(f"documento {ROOM}", "in the room")
                self.service.captive = PORTAL
                self.drive(redirecionar=SERVICE, para=PORTAL)
                navigations = len(self.navigations())
                scripts = len(self.scripts())
                self.drive(documento=ROOM, tipo=RELOAD, **answer)
                wait_until(lambda: any(line.endswith(f" {PORTAL} cancelada=1")
                                       for line in self.arguments("redirecionada")), STARTED,
                           "the redirection to the portal is cancelled")
                wait_until(lambda: card("OFFLINE") in self.scripts()[scripts:], STARTED, "the card replaces it")
                self.assertEqual(self.navigations()[navigations:], [BOOT_URL])
                self.assertNotIn(f"documento {PORTAL}", self.records(), "the portal's page is never shown")
                self.assertNotIn(f"arquivo {PORTAL}", self.records(), "nor its file")

                self.service.captive = None
                self.drive(redirecionar=SERVICE)
                self.key(VK_F5)
                self.wait_back(navigations + 1, ROOM, "F5 brings the room back")

    def test_the_users_file_is_saved_and_the_applications_address_turned_file_is_not(self):
        self.in_the_room()
        self.service.status = 200
        navigations = len(self.navigations())
        self.drive(documento=SERVICE + "/export.pdf", usuario=True, arquivo=True)
        self.wait_record(f"download {SERVICE}/export.pdf cancelado=0", "the user's file is the engine's to save")
        holds_throughout(lambda: self.navigations()[navigations:] == [], QUIET_SECONDS,
                         "the room stays, no boot page")
        # The room itself answered with a file while the application reloads:
        # not saved, and the boot page's probe brings the room back.
        self.drive(documento=ROOM, tipo=RELOAD, arquivo=True)
        self.wait_record(f"download {ROOM} cancelado=1", "the room's address turned file is not saved")
        wait_until(lambda: self.navigations()[navigations:] == [BOOT_URL, ROOM], STARTED,
                   "the boot page, then the probe brings the room back")
        wait_until(lambda: self.arguments("documento")[-1] == ROOM, STARTED, "back in the room")

    def start(self, *args):
        self.process = super().start(*args)
        return self.process


if __name__ == "__main__":
    page.PROGRAM, page.PROBE = sys.argv[1:3]
    prefix = make_prefix()
    program_test.PROGRAM = page.PROGRAM
    loader = unittest.TestLoader()
    names = [name for name in vars(WindowsNetwork) if name.startswith("test_")]
    names = [name for name in names if not sys.argv[3:] or name in sys.argv[3:]]
    suite = unittest.TestSuite(WindowsNetwork(name) for name in names)
    try:
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        subprocess.run([WINESERVER, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=STARTED)
        page.shutil.rmtree(prefix, True)
    sys.exit(0 if result.wasSuccessful() else 1)
