"""The Windows program's page under Wine, through the stand-in engine.

Run by make test-windows (scripts/test-windows.sh), which provides the Wine
prefix and a private X server:
    test_windows_page.py <program beside the stand-in engine> <window_probe.exe>
                         <the boot page as built> <the program's version>
The stand-in engine (tests/windows/webview_standin) records what the program
asks of it in QUADREL_STANDIN_LOG, one call a line, and does what the test
appends to QUADREL_STANDIN_CONTROL: documents at a given address, web
messages from a given document or frame, popups, permission requests (and
their deferrals), script dialogs, downloads and the end of the engine's
processes, raised as the engine raises them. The program's own dialogs are
read and pressed from outside with window_probe. The service the program
probes is a loopback HTTP server at the program's compiled-in origin.
"""

import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.waiting import holds_throughout, wait_until  # noqa: E402
from failure_logs import print_logs_if_failed  # noqa: E402
from probe_dialogs import parse_dialogs, texts_and_buttons  # noqa: E402
from harness.windows import X11  # noqa: E402

WINE = "/usr/lib/wine/wine64"
PROGRAM = PROBE = BOOT_PAGE = VERSION = None
STARTED = 60  # seconds: a program's start under Wine on a busy machine
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "src", "platform")
BOOT_URL = "https://quadrel.localhost/index.html"
SERVICE = "http://localhost:3001"
MARK = "0123456789abcdef0123456789abcdef"
MICROPHONE, CAMERA = 1, 2  # COREWEBVIEW2_PERMISSION_KIND
MEDIA_TITLE = "Câmera e microfone"
MEDIA_DETAIL = "A resposta vale até você sair do programa."
BROWSER_PROCESS_EXITED = 0  # COREWEBVIEW2_PROCESS_FAILED_KIND
DOWNLOAD_COMPLETED, DOWNLOAD_INTERRUPTED = 2, 1  # COREWEBVIEW2_DOWNLOAD_STATE


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unix_path(path):
    """Where a path of the Wine prefix's C: drive is on this machine (links followed)."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/")
    if drive != "C:":
        raise AssertionError(f"{path} is not on the prefix's C: drive")
    return os.path.realpath(os.path.join(os.environ["WINEPREFIX"], "drive_c") + rest)


def unescaped(text):
    """A recorded argument as the program gave it (the record keeps one call a line)."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "\\": "\\"}[m.group(1)], text)


def probe(*args):
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([WINE, PROBE, *args], stdout=out, stderr=subprocess.STDOUT,
                                timeout=STARTED).returncode
        out.seek(0)
        output = out.read().decode(errors="replace")
    if status == 2:
        return None
    if status != 0:
        raise AssertionError(f"window_probe {args} ended with {status}: {output}")
    return {k: int(v) for k, v in (line.split("=", 1) for line in output.split())}


def media_dialogs():
    """The shown camera and microphone dialogs, as their texts and buttons."""
    shown = subprocess.run([WINE, PROBE, "dialogs"], capture_output=True, timeout=STARTED)
    if shown.returncode != 0:
        return []
    return [texts_and_buttons(d) for d in parse_dialogs(shown.stdout.decode(errors="replace"))
            if d["title"] == MEDIA_TITLE]


class Service:
    """The service at the program's origin, on both loopback addresses
    "localhost" may stand for, so that no other program's server on one of
    them answers in its place: /api/version answers `status`."""

    def __init__(self, log):
        self.status = 503
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                code = service.status if self.path == "/api/version" else 404
                body = b'{"version":"1"}' if code == 200 else b"{}"
                self.send_response(code)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, form, *args):
                with open(log, "a") as requests:
                    requests.write(form % args + "\n")

        class Server6(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6

        self.servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 3001), Handler), Server6(("::1", 3001), Handler)]
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


class WindowsPage(unittest.TestCase):
    def setUp(self):
        self.logs = tempfile.mkdtemp(prefix="quadrel-windows-page.")
        self.addCleanup(shutil.rmtree, self.logs, True)
        self.addCleanup(self.show_logs_on_failure)
        self.record = os.path.join(self.logs, "standin-calls.txt")
        self.control = os.path.join(self.logs, "standin-control.txt")
        open(self.control, "w").close()
        self.service = Service(os.path.join(self.logs, "service.log"))
        self.addCleanup(self.service.close)

    def show_logs_on_failure(self):
        print_logs_if_failed(self, self.logs)

    def start(self, *args):
        env = dict(os.environ, QUADREL_STANDIN_LOG=windows_path(self.record),
                   QUADREL_STANDIN_CONTROL=windows_path(self.control))
        log = open(os.path.join(self.logs, "program.log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen([WINE, PROGRAM, *args], stdout=log, stderr=subprocess.STDOUT, env=env)
        self.addCleanup(self.stop, process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=STARTED)
        wait_until(lambda: probe("state") is None, STARTED, "the program's window is gone")

    def records(self):
        try:
            with open(self.record, encoding="utf-8", newline="\n") as recorded:
                return recorded.read().split("\n")
        except FileNotFoundError:
            return []

    def arguments(self, call, escaped=True):
        """The arguments of every recorded call to `call`, in order."""
        prefix = call + " "
        return [unescaped(line[len(prefix):]) if escaped else line[len(prefix):]
                for line in self.records() if line.startswith(prefix)]

    def wait_record(self, line, message):
        wait_until(lambda: line in self.records(), STARTED, message)

    def drive(self, **command):
        with open(self.control, "a", encoding="utf-8") as control:
            control.write(json.dumps(command) + "\n")

    def call(self, origin, command, call_id, frame=False):
        self.drive(**self.message(origin, command, call_id, frame))

    @staticmethod
    def message(origin, command, call_id, frame=False):
        # What a page may write, the granted origin included, counts for nothing.
        return dict(mensagem={"mark": MARK, "id": call_id, "command": command, "args": "{}", "origin": SERVICE},
                    origem=origin, quadro=frame)

    def answer(self, call_id):
        def found():
            for text in self.arguments("ICoreWebView2::PostWebMessageAsJson"):
                message = json.loads(text)
                if message.get("id") == call_id:
                    return message
            return None
        return wait_until(found, STARTED, f"call {call_id} is answered")

    def open_service(self):
        """The program started, on the boot page, then past the probe to the service's page."""
        self.service.status = 200
        self.start()
        self.wait_record(f"documento {SERVICE}", "the window went on to the service")

    # -- the view and the boot page ----------------------------------------

    def test_boot_page_first_then_the_probes_outcome_then_the_service(self):
        self.start()
        self.wait_record(f"documento {BOOT_URL}", "the boot page is in place")

        self.assertEqual(self.arguments("ICoreWebView2::Navigate")[0], BOOT_URL, "the boot page comes first")
        served = [line for line in self.arguments("recurso") if line.startswith(BOOT_URL + " ")]
        self.assertEqual(len(served), 1)
        fields = re.match(r"(\S+) estado=(\d+) cabecalhos=(.*?) corpo=(.*)\Z", served[0], re.S)
        self.assertIsNotNone(fields, served[0])
        self.assertEqual(fields.group(2), "200")
        self.assertIn("Content-Type: text/html; charset=utf-8", fields.group(3))
        with open(BOOT_PAGE, encoding="utf-8") as page:
            self.assertEqual(fields.group(4), page.read(), "the embedded boot page, byte for byte")
        # Nothing else of the boot origin is there to be had.
        self.assertEqual(self.arguments("ICoreWebView2::AddWebResourceRequestedFilter"),
                         ["https://quadrel.localhost/* 0"])

        folder = self.arguments("CreateCoreWebView2EnvironmentWithOptions", escaped=False)[0]
        self.assertRegex(folder, r"(?i)^C:\\users\\[^\\]+\\AppData\\Local\\com\.orvalis\.quadrel\\WebView2$")
        self.assertEqual(self.arguments("ICoreWebView2Controller2::put_DefaultBackgroundColor"), ["255 6 7 8"])
        self.assertEqual(self.arguments("ICoreWebView2Controller::put_Bounds")[0], "0 0 1400 900",
                         "the view fills the window's client area")
        resized = probe("resize", "1000", "700")
        self.assertEqual((resized["client_width"], resized["client_height"]), (1000, 700))
        wait_until(lambda: self.arguments("ICoreWebView2Controller::put_Bounds")[-1] == "0 0 1000 700",
                   STARTED, "the view follows the window's size")

        # The service answers 503: the page is told, exactly so.
        wait_until(lambda: "window.mostrarErro && window.mostrarErro('HTTP', '503')"
                   in self.arguments("ICoreWebView2::ExecuteScript"), STARTED, "the probe's outcome reaches the page")

        # The boot page's retry, once the service is up, opens the service.
        self.service.status = 200
        self.call(BOOT_URL, "conectar", 1)
        self.assertEqual(self.answer(1), {"mark": MARK, "id": 1, "ok": True, "value": None})
        self.wait_record(f"documento {SERVICE}", "the window went on to the service")
        self.assertEqual(self.arguments("ICoreWebView2::Navigate")[-1], SERVICE)

    def test_the_bridge_is_injected_into_top_level_documents_only(self):
        self.start("--minimized")
        wait_until(lambda: len(self.arguments("ICoreWebView2::AddScriptToExecuteOnDocumentCreated")) == 4,
                   STARTED, "the page's scripts are added")
        relay, interface, dialogs, permissions = self.arguments("ICoreWebView2::AddScriptToExecuteOnDocumentCreated")
        with open(os.path.join(SCRIPTS, "gtk", "scripts", "page_interface.js"), encoding="utf-8") as source:
            # The program's version and system written in, as literals.
            expected = source.read().replace('"@QUADREL_VERSION@"', json.dumps(VERSION))
            expected = expected.replace('"@QUADREL_PLATFORM@"', '"windows"')
            self.assertEqual(interface, "if (window.top === window) {\n" + expected + "\n}\n")
        self.assertIn('version: "%s",' % VERSION, interface)
        with open(os.path.join(SCRIPTS, "win32", "scripts", "webview_relay.js"), encoding="utf-8") as source:
            self.assertEqual(relay, "if (window.top === window) {\n" + source.read() + "\n}\n")
        with open(os.path.join(SCRIPTS, "gtk", "scripts", "page_dialogs.js"), encoding="utf-8") as source:
            self.assertEqual(dialogs, source.read(), "alert and confirm answered in every frame, as on Linux")
        with open(os.path.join(SCRIPTS, "gtk", "scripts", "page_permissions.js"), encoding="utf-8") as source:
            self.assertEqual(permissions, source.read(), "Notification.permission reads denied in every frame")
        self.assertIn("ICoreWebView2::add_WebMessageReceived", self.records())

    def test_the_user_agent_is_the_engines_with_the_programs_token_at_its_end(self):
        self.start("--minimized")
        wait_until(lambda: self.arguments("ICoreWebView2Settings2::put_UserAgent", escaped=False),
                   STARTED, "the User-Agent is set")
        self.wait_record(f"ICoreWebView2::Navigate {BOOT_URL}", "the boot page is asked for")
        engine = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                  "Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0")
        self.assertEqual(self.arguments("ICoreWebView2Settings2::put_UserAgent", escaped=False),
                         [f"{engine} Quadrel/{VERSION}"])
        # Set before the first document is asked for, so every request carries it.
        records = self.records()
        self.assertLess(records.index(f"ICoreWebView2Settings2::put_UserAgent {engine} Quadrel/{VERSION}"),
                        records.index(f"ICoreWebView2::Navigate {BOOT_URL}"))

    # -- the bridge --------------------------------------------------------

    def test_a_call_is_answered_from_the_granted_origin_only(self):
        self.open_service()
        self.wait_state = lambda **wanted: wait_until(
            lambda: (s := probe("state")) and all(s[k] == v for k, v in wanted.items()), STARTED, str(wanted))
        self.wait_state(visible=1, maximized=0)

        refused = [("http://localhost:3002/", False), ("https://localhost:3001/", False),
                   ("http://127.0.0.1:3001/", False)]
        for number, (origin, frame) in enumerate(refused, start=10):
            with self.subTest(origin):
                # The engine reports a message's document as the one in place.
                self.drive(documento=origin)
                self.wait_record(f"documento {origin}", "the document is in place")
                self.call(origin, "window.toggle_maximize", number)
                answer = self.answer(number)
                self.assertEqual((answer["mark"], answer["ok"]), (MARK, False), answer)
        # A frame of the granted document: the engine gives its messages to
        # the frame's handlers, and the program has none.
        self.drive(documento=SERVICE + "/")
        self.wait_record(f"documento {SERVICE}/", "the service's document is back")
        self.call(SERVICE + "/", "window.toggle_maximize", 20, frame=True)
        self.wait_record(f"mensagem quadro {SERVICE}/ entregue=0", "the frame's message went to no one")
        holds_throughout(lambda: probe("state")["maximized"] == 0, 2, "no call maximized the window")

        self.call(SERVICE + "/", "window.toggle_maximize", 21)
        self.assertEqual(self.answer(21), {"mark": MARK, "id": 21, "ok": True, "value": None})
        self.wait_state(maximized=1)
        self.assertEqual([json.loads(a)["id"] for a in self.arguments("ICoreWebView2::PostWebMessageAsJson")],
                         [10, 11, 12, 21], "the frame's call got no answer")

    def test_an_answer_goes_to_the_calling_origins_document_only(self):
        self.open_service()
        # Asked, and before the answer the document is another origin's: the
        # stand-in does all three in one turn of the program's loop.
        other = "http://localhost:3002/"
        with open(self.control, "a", encoding="utf-8") as control:
            control.write(json.dumps(self.message(SERVICE, "window.is_maximized", 30)) + "\n" +
                          json.dumps(dict(documento=other)) + "\n" +
                          json.dumps(self.message(other, "window.is_maximized", 31)) + "\n")
        self.assertEqual(self.answer(31)["ok"], False)
        self.assertNotIn(30, [json.loads(a)["id"] for a in self.arguments("ICoreWebView2::PostWebMessageAsJson")])

        # Back on the service: answered; a malformed call refused, not dropped.
        self.drive(documento=SERVICE + "/")
        self.call(SERVICE + "/", "window.is_maximized", 32)
        self.assertEqual(self.answer(32), {"mark": MARK, "id": 32, "ok": True, "value": False})
        self.drive(mensagem={"mark": MARK, "id": 33, "command": 7, "args": "{}"}, origem=SERVICE + "/")
        self.assertEqual(self.answer(33), {"mark": MARK, "id": 33, "ok": False, "error": "Chamada malformada."})

    def test_a_link_handed_over_reaches_the_page_as_its_hook_exactly(self):
        self.open_service()
        env = dict(os.environ, QUADREL_STANDIN_LOG=windows_path(os.path.join(self.logs, "second-calls.txt")))
        # A loaded page, and one whose document came but whose load never
        # ends: its hooks wait a little for the load, not for ever.
        for room, document in [("sala-1", None), ("sala-2", dict(documento=SERVICE + "/", sem_fim=True))]:
            with self.subTest(room):
                if document:
                    self.drive(**document)
                    self.wait_record(f"documento {SERVICE}/", "the document arrived")
                second = subprocess.run([WINE, PROGRAM, f"orvalis://room/{room}"], env=env, timeout=STARTED,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.assertEqual(second.returncode, 0)
                hook = f'window.OrvalisDesktop && window.OrvalisDesktop.abrirLink("/room/{room}")'
                wait_until(lambda: hook in self.arguments("ICoreWebView2::ExecuteScript"), STARTED,
                           "the link's hook reaches the page")

    # -- a page that does not come ------------------------------------------

    def test_a_failed_unanswered_or_ended_page_falls_back_to_the_boot_page_and_comes_back(self):
        self.open_service()
        cases = [("a load that fails", dict(documento=SERVICE + "/sala-a", falha=6), SERVICE + "/sala-a"),
                 # The engine would wait for ever: the program gives up at its limit.
                 ("no answer", dict(documento=SERVICE + "/sala-b", sem_resposta=True), SERVICE + "/sala-b"),
                 ("the page's process ends", dict(processo_falhou=1), SERVICE + "/sala-b")]
        for case, command, address in cases:
            with self.subTest(case):
                navigations = len(self.arguments("ICoreWebView2::Navigate"))
                self.drive(**command)
                wait_until(lambda: self.arguments("ICoreWebView2::Navigate")[navigations:] == [BOOT_URL, address],
                           STARTED, "the boot page, then the address again once the service answers")
                wait_until(lambda: self.arguments("documento")[-1] == address, STARTED, "back where it was")
        self.assertEqual(self.records().count("ICoreWebView2::Stop"), 1, "the unanswered load was stopped")

    # -- camera and microphone ----------------------------------------------

    def answers(self, origin, kind):
        """The stand-in's record of each answer to a request of origin for kind: (state, deferred, kept)."""
        found = []
        for line in self.arguments("permissao", escaped=False):
            fields = re.fullmatch(r"(\S+) (\d+) estado=(\d) adiada=(\d) perfil=(\d)", line)
            if fields and fields.group(1) == origin and int(fields.group(2)) == kind:
                found.append(tuple(int(fields.group(i)) for i in (3, 4, 5)))
        return found

    def ask_and_press(self, origin, kind, question, button):
        """A request the user is asked about: the dialog's texts read, the button pressed, the answer given."""
        self.drive(permissao=kind, origem=origin)
        shown = wait_until(media_dialogs, STARTED, "the camera and microphone dialog is shown")
        self.assertEqual(shown, [([question, MEDIA_DETAIL], ["Negar", "Permitir"])])
        self.assertEqual(self.answers(origin, kind), [], "the engine waits for the user's answer")
        self.assertEqual(subprocess.run([WINE, PROBE, "press", button], timeout=STARTED).returncode, 0)
        wait_until(lambda: not media_dialogs(), STARTED, "the dialog goes away")

    def test_camera_and_microphone_are_asked_once_per_origin_and_answered_through_the_deferral(self):
        self.open_service()
        page = SERVICE + "/"
        allowed, refused = (1, 1, 0), (2, 1, 0)  # COREWEBVIEW2_PERMISSION_STATE, deferred, not in the profile

        self.ask_and_press(page, CAMERA, "Permitir que http://localhost:3001 use a câmera?", "Permitir")
        wait_until(lambda: self.answers(page, CAMERA) == [allowed], STARTED, "the camera is allowed")
        self.drive(permissao=CAMERA, origem=page)
        wait_until(lambda: self.answers(page, CAMERA) == [allowed, allowed], STARTED,
                   "asked again, allowed without a dialog: nobody pressed anything")

        self.ask_and_press(page, MICROPHONE, "Permitir que http://localhost:3001 use o microfone?", "Negar")
        wait_until(lambda: self.answers(page, MICROPHONE) == [refused], STARTED, "the microphone is refused")
        self.drive(permissao=MICROPHONE, origem=page)
        wait_until(lambda: self.answers(page, MICROPHONE) == [refused, refused], STARTED,
                   "a refused microphone stays refused for the run, unasked")

        # A frame of another origin in the service's page, then a page of
        # another origin: refused unasked, even for the allowed camera.
        frame = "http://localhost:3002/"
        self.drive(permissao=CAMERA, origem=frame)
        wait_until(lambda: [state for state, _, _ in self.answers(frame, CAMERA)] == [2], STARTED,
                   "the frame is refused")
        other = "http://localhost:3003/"
        self.drive(documento=other)
        self.wait_record(f"documento {other}", "the other origin's document is in place")
        for kind in (CAMERA, MICROPHONE):
            self.drive(permissao=kind, origem=other)
            wait_until(lambda: [state for state, _, _ in self.answers(other, kind)] == [2], STARTED,
                       f"the other origin is refused {kind}")
        self.assertEqual(media_dialogs(), [], "without a dialog")
        self.assertNotIn("ICoreWebView2Deferral::Complete de novo", self.records(), "each answered once")

    # -- downloads -------------------------------------------------------------

    def downloads_begun(self):
        """Each download the engine was asked about: (number, cancelled, handled, file)."""
        found = []
        for line in self.records():
            fields = re.fullmatch(r"download (\d+) .* cancelado=(\d) tratado=(\d) destino=(.*)", line)
            if fields:
                found.append((int(fields.group(1)), fields.group(2) == "1", fields.group(3) == "1", fields.group(4)))
        return found

    def download(self, name, **how):
        begun = len(self.downloads_begun())
        self.drive(download=SERVICE + "/arquivos/" + name, nome=name, **how)
        return wait_until(lambda: self.downloads_begun()[begun:] and self.downloads_begun()[begun], STARTED,
                          f"the engine asked about the download of {name}")

    def test_a_download_lands_under_a_free_name_and_its_end_is_told(self):
        self.open_service()
        # A name of this run's own: other programs' files in the folder stay out of it.
        name = f"relatório {os.getpid()}-{MARK[:6]}.pdf"
        stem, extension = os.path.splitext(name)
        first = self.download(name)
        second = self.download(name)
        for number, cancelled, handled, path in (first, second):
            self.assertFalse(cancelled, "the user's click downloads")
            self.assertTrue(handled, "the engine's own download window stays shut")
            self.addCleanup(lambda p=unix_path(path): os.path.exists(p) and os.remove(p))
        folder = os.path.dirname(unix_path(first[3]))
        self.assertEqual(os.path.basename(first[3].replace("\\", "/")), name)
        self.assertEqual(os.path.basename(second[3].replace("\\", "/")), f"{stem} (1){extension}",
                         "the name taken, the next free one")
        self.assertEqual(os.path.dirname(unix_path(second[3])), folder, "both in the download folder")
        self.assertTrue(os.path.isfile(unix_path(second[3])), "the name is held while the download runs")

        self.drive(fim_download=first[0], conteudo="o relatório")
        self.wait_record(f"fim_download {first[0]} {DOWNLOAD_COMPLETED}", "the first download is done")
        # The notification itself is Wine's tray's own (its balloon answers no
        # other process); what the program hands it is checked at the hand-over
        # (tests/unit/windows/notifications_windows_test.cpp).
        with open(unix_path(first[3]), encoding="utf-8") as saved:
            self.assertEqual(saved.read(), "o relatório")

        self.drive(fim_download=second[0], interrompido=True)
        self.wait_record(f"fim_download {second[0]} {DOWNLOAD_INTERRUPTED}", "the second download is interrupted")
        # The host's end of a failed download (the name given back, then the
        # user told) ran: its empty file is gone.
        wait_until(lambda: not os.path.exists(unix_path(second[3])), STARTED, "its empty file is given back")
        self.assertTrue(os.path.isfile(unix_path(first[3])), "the finished one stays")
        self.assertEqual(self.arguments("ICoreWebView2::Navigate"), [BOOT_URL, SERVICE],
                         "the page the user clicked in stays")

    def test_only_the_download_the_users_click_asked_for_goes_ahead(self):
        self.open_service()
        name = f"quadro {os.getpid()}.zip"
        for case, how in [("from a frame", dict(quadro=True)), ("by the page's script", dict(usuario=False))]:
            with self.subTest(case):
                number, cancelled, handled, path = self.download(name, **how)
                self.assertTrue(cancelled, "refused")
                self.assertFalse(handled)
                self.assertFalse(os.path.exists(unix_path(path)), "no file was made for it")
        # One click, one download: a second one the same click would start is refused.
        begun = len(self.downloads_begun())
        clicked = self.download(name)
        self.addCleanup(lambda p=unix_path(clicked[3]): os.path.exists(p) and os.remove(p))
        self.assertFalse(clicked[1], "the click's own download goes ahead")
        self.drive(download=SERVICE + "/arquivos/outro.zip", nome="outro.zip", quadro=True)
        wait_until(lambda: len(self.downloads_begun()) == begun + 2, STARTED, "the engine asked about the second")
        self.assertTrue(self.downloads_begun()[-1][1], "the second download of the same click is refused")

    # -- the engine's browser process ------------------------------------------

    def test_the_browser_process_ending_remakes_the_view_and_the_page_comes_back(self):
        self.open_service()
        # A user's day: it happens again once the page is back.
        for time in ("first", "second"):
            with self.subTest(time):
                environments = len(self.arguments("CreateCoreWebView2EnvironmentWithOptions", escaped=False))
                controllers = self.records().count("ICoreWebView2Environment::CreateCoreWebView2Controller")
                navigations = len(self.arguments("ICoreWebView2::Navigate"))
                self.drive(processo_falhou=BROWSER_PROCESS_EXITED)
                wait_until(lambda: len(self.arguments("CreateCoreWebView2EnvironmentWithOptions", escaped=False))
                           == environments + 1, STARTED, "a new environment is made")
                wait_until(lambda: self.records().count("ICoreWebView2Environment::CreateCoreWebView2Controller")
                           == controllers + 1, STARTED, "and a new controller in it")
                wait_until(lambda: self.arguments("ICoreWebView2::Navigate")[navigations:] == [BOOT_URL, SERVICE],
                           STARTED, "the boot page, then the application once the service answers")
                wait_until(lambda: self.arguments("documento")[-1] == SERVICE, STARTED, "the application is back")
        # The last view made is the one in place: it takes the page's calls.
        self.call(SERVICE, "chamar_atencao", 71)
        self.assertEqual(self.answer(71), {"mark": MARK, "id": 71, "ok": True, "value": None})

    # -- what the tray shows ----------------------------------------------------

    def test_the_badge_is_drawn_on_the_tray_icon_while_the_window_is_hidden(self):
        x11 = X11(os.environ["DISPLAY"])
        self.addCleanup(x11.close)
        self.open_service()
        probe("close")
        wait_until(lambda: (probe("state") or {}).get("visible") == 0, STARTED, "the window is in the tray")
        tray = wait_until(lambda: next((w for w in x11.windows_of_class("explorer.exe")
                                        if x11.title(w) == "Wine System Tray"), None),
                          STARTED, "Wine's system tray window exists")

        def magenta():
            image = x11.capture(tray)
            r, g, b = image.rgb[0::3], image.rgb[1::3], image.rgb[2::3]
            return sum(1 for i in range(len(r)) if r[i] > 230 and g[i] < 40 and b[i] > 230)

        self.assertEqual(magenta(), 0, "nothing of the badge's colour in the tray before")
        side = 16
        badge = [255, 0, 255, 255] * (side * side)
        self.drive(**self.message_with(SERVICE, "definir_selo", 72,
                                       dict(rgba=badge, largura=side, altura=side)))
        self.assertEqual(self.answer(72).get("ok"), True)
        drawn = wait_until(lambda: (n := magenta()) >= 16 and n, STARTED, "the badge is drawn on the tray icon")
        self.drive(**self.message_with(SERVICE, "definir_selo", 73, dict(rgba=[], largura=0, altura=0)))
        self.assertEqual(self.answer(73).get("ok"), True)
        # Wine's tray draws the plain icon over the badged one: where the plain
        # icon is transparent (its rounded corner) a few of the badge's pixels
        # stay on its background until the tray repaints it whole.
        left = []
        try:
            wait_until(lambda: (left.append(magenta()) or left[-1]) <= drawn // 4, STARTED,
                       "and taken off with the badge")
        except AssertionError as error:
            raise AssertionError(f"{error}; of {drawn} pixels of its colour, left: {left[-3:]}") from None

    @staticmethod
    def message_with(origin, command, call_id, args):
        message = WindowsPage.message(origin, command, call_id)
        message["mensagem"]["args"] = json.dumps(args)
        return message

    # -- what a page may not have ------------------------------------------

    def test_popups_permissions_and_dialogs(self):
        self.open_service()
        for url in ["about:blank", "data:text/html,<p>popup</p>"]:
            self.drive(janela_nova=url, usuario=True)
            self.wait_record(f"janela_nova {url} tratada=1 janela=0", f"no window for {url}")
        # Geolocation, notifications, clipboard, sensors: denied at once,
        # also to the service, and kept out of the profile.
        for kind in [3, 4, 5, 6]:
            self.drive(permissao=kind, origem=SERVICE + "/")
            self.wait_record(f"permissao {SERVICE}/ {kind} estado=2 adiada=0 perfil=0", f"permission {kind} denied")
        self.assertEqual(media_dialogs(), [])
        self.assertIn("ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled 0", self.records())
        # alert dismissed, confirm and prompt declined, leaving a page allowed.
        for kind, accepted in [(0, 0), (1, 0), (2, 0), (3, 1)]:
            self.drive(dialogo=kind, origem=SERVICE + "/", texto="?")
            self.wait_record(f"dialogo {kind} aceito={accepted}", f"dialog {kind}")
        self.assertEqual(self.arguments("ICoreWebView2::Navigate"), [BOOT_URL, SERVICE], "no navigation of its own")


if __name__ == "__main__":
    PROGRAM, PROBE, BOOT_PAGE, VERSION = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[5:])
