"""End-to-end tests of where the window goes: links out of the application,
mail links, new windows, a single sign-on round trip, a failed load, a killed
page process and downloads.

The service is a loopback page server on the development origin; another on
127.0.0.1:3002 is an outside site. The desktop's default browser and mail
client are stand-ins registered in the session's own XDG folders, each
writing down the addresses it was started with, so what the program starts
is found through the desktop's real lookup. Clicks are real pointer clicks
and key presses under a window manager. Runs inside a private network
namespace (see CMakeLists.txt).
"""

import http.server
import os
import signal
import ssl
import subprocess
import threading
import unittest
import urllib.parse

import quadrel as q
import standins
from harness import E2ETestCase, holds_throughout, wait_until
from pages import PageServer, steps_page
from test_service_link import white_button

APP = "http://localhost:3001"
OUTSIDE = "http://127.0.0.1:3002"

# The page covers the whole window with one link when asked, so a click
# anywhere follows it; each load reports where the page is.
APP_PAGE = steps_page("""
  link: (args) => {
    document.body.innerHTML = '';
    const a = document.createElement('a');
    a.href = args.href;
    if (args.target) a.target = args.target;
    if (args.open) a.onclick = (e) => { e.preventDefault(); report('opened', {isNull: window.open(args.href) === null}); };
    a.textContent = 'link';
    a.style.cssText = 'position:fixed;inset:0;display:block;background:#234';
    document.body.appendChild(a);
    return {ok: true};
  },
  go: (args) => { location.href = args.href; return {ok: true}; },
  notify: (args) => attempt('notificar', args),
  // A frame over the whole window (or a hidden one), of the page's choice.
  frame: (args) => {
    document.body.innerHTML = '';
    const f = document.createElement('iframe');
    f.src = args.src;
    f.style.cssText = args.hidden ? 'position:fixed;left:0;top:0;width:1px;height:1px;border:0;opacity:0'
                                  : 'position:fixed;inset:0;width:100%;height:100%;border:0';
    document.body.appendChild(f);
    return {ok: true};
  },
  // Downloads a script starts on its own, with no click. The step's
  // answer goes out first: once a navigation has become a download the
  // engine drops the document's requests, the answer's among them.
  loop: async (args) => {
    await report('loop', {ok: true});
    for (let i = 0; i < args.count; i++) {
      const a = document.createElement('a');
      a.href = args.href + '?n=' + i;
      a.download = '';
      document.body.appendChild(a);
      a.click();
    }
    location.href = args.href + '?n=last';
    return {ok: true};
  },
  // One click that asks for several downloads at once.
  many: (args) => {
    document.body.innerHTML = '';
    const a = document.createElement('a');
    a.href = args.href + '?n=0';
    a.onclick = () => {
      for (let i = 1; i < args.count; i++) {
        const more = document.createElement('a');
        more.href = args.href + '?n=' + i;
        more.download = '';
        document.body.appendChild(more);
        more.click();
      }
    };
    a.textContent = 'many';
    a.style.cssText = 'position:fixed;inset:0;display:block;background:#342';
    document.body.appendChild(a);
    return {ok: true};
  },
""", preamble="""
window.OrvalisDesktop = {abrirLink: (path) => report('abrirLink', {path})};
report('loaded', {href: location.href});""")

# An outside site's frame: one link over the whole frame, its address taken
# from the frame's own query (?href=...).
FRAME_LINK_PAGE = """<!doctype html><meta charset="utf-8"><body style="margin:0"><a id=a
 style="position:fixed;inset:0;display:block;background:#423">link in a frame</a><script>
document.getElementById('a').href = new URLSearchParams(location.search).get('href');
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'frame-shown'})});
</script>"""

# An outside site's frame that, with no click, asks for a room link.
FRAME_ROOM_PAGE = """<!doctype html><meta charset="utf-8"><script>
try { location.href = 'orvalis://room/attacker-room'; } catch (e) {}
setTimeout(() => fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'frame-ran'})}), 200);
</script>"""

# What a page on the development origin would do with the host, were it shown.
DEV_PAGE = """<!doctype html><meta charset="utf-8"><script>
window.addEventListener('load', async () => {
  const host = typeof window.QuadrelHost;
  let notify = null;
  if (host === 'object') {
    try { notify = {ok: true, value: await window.QuadrelHost.invoke('notificar', {titulo: 'dev-origin', corpo: ''})}; }
    catch (reason) { notify = {ok: false, reason: String(reason)}; }
  }
  await fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'dev-page', host, notify})});
});
</script>"""

SSO_PAGE = """<!doctype html><meta charset="utf-8"><title>Entrar</title>
<form method="post" action="/sso/entrar"></form><script>
fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'sso-page'})}).then(() => document.forms[0].submit());
</script>"""

# Writes the arguments it was started with, one per line, one file per start.
STANDIN = """#!/bin/sh
f="$0.log.$$"
printf '%s\\n' "$@" > "$f.tmp" && mv "$f.tmp" "$f"
"""


def register_standins(session):
    """A default browser (http, https) and mail client (mailto); returns a function
    giving the addresses each received: {"browser": [...], "mail": [...]}."""
    applications = os.path.join(session.data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    scripts = {}
    for name, schemes in (("browser", ("http", "https")), ("mail", ("mailto",))):
        script = os.path.join(session.root_dir, f"standin-{name}")
        with open(script, "w") as f:
            f.write(STANDIN)
        os.chmod(script, 0o755)
        mime = "".join(f"x-scheme-handler/{s};" for s in schemes)
        with open(os.path.join(applications, f"standin-{name}.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Stand-in {name}\nExec={script} %u\nMimeType={mime}\n")
        scripts[name] = (script, schemes)
    with open(os.path.join(session.config_home, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        for name, (_, schemes) in scripts.items():
            f.write("".join(f"x-scheme-handler/{s}=standin-{name}.desktop\n" for s in schemes))

    def received():
        found = {}
        for name, (script, _) in scripts.items():
            folder, base = os.path.split(script)
            logs = sorted(os.path.join(folder, e) for e in os.listdir(folder)
                          if e.startswith(base + ".log.") and not e.endswith(".tmp"))
            found[name] = []
            for log in logs:
                with open(log) as f:
                    found[name] += f.read().splitlines()
        return found
    return received


def xdotool(session, *args):
    subprocess.run(["xdotool", *args], env=session.env, check=True, capture_output=True, timeout=q.REACTION)


def click(session, window, x, y):
    geometry = session.x11.geometry(window)
    session.click(geometry.x + x, geometry.y + y, timeout=q.REACTION)


def click_middle(session, window):
    geometry = session.x11.geometry(window)
    click(session, window, geometry.width // 2, geometry.height // 2)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def shows_card(session, window):
    return white_button(session.x11.capture(window))



class LinksTest(E2ETestCase):
    time_limit = 240

    def serve(self, port, pages, **kwargs):
        server = PageServer(port, pages, **kwargs)
        self.addCleanup(server.close)
        return server

    def start_in_app(self, session, app):
        program = q.start(session)
        window = q.wait_shown(session, program)
        try:
            app.report("loaded", q.STARTUP)
        except AssertionError as e:
            raise AssertionError(f"{e}; the page server was asked for {app.requests}") from e
        return program, window

    def save(self, session, window, name):
        """A screenshot kept beside the test's artifacts, to be looked at."""
        folder = os.environ.get("QUADREL_E2E_ARTIFACTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            session.x11.capture(window).save_png(os.path.join(folder, f"{name}.png"))

    def test_support_link_on_the_error_card_opens_the_mail_client(self):
        self.serve(3001, {"/": APP_PAGE}, health_status=503)
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            program = q.start(session)
            window = q.wait_shown(session, program)
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the boot page shows the error card")
            before = session.x11.capture(window)

            # The card's focus order: three title-bar buttons, "Copiar", then the link.
            xdotool(session, "windowactivate", "--sync", str(window))
            wait_until(lambda: session.x11.has_input_focus(window), q.REACTION, "the window has the keyboard")
            xdotool(session, "key", "--delay", "100", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")

            mail = wait_until(lambda: received()["mail"], q.REACTION, "the mail client is started")
            self.assertEqual(len(mail), 1, mail)
            self.assertRegex(mail[0], r"^mailto:[^?@]+@[^?]+\?subject=Erro%20no%20Quadrel%3A%20QD-HTTP-503%20"
                                      r"%C2%B7%20\d{4}-\d\d-\d\d%20\d\d%3A\d\d%3A\d\d%20UTC$")
            self.assertEqual(received()["browser"], [])
            # Still the boot page: the card with its buttons, and the title bar
            # above it as before.
            self.assertTrue(shows_card(session, window), "the card is still shown")
            after = session.x11.capture(window)
            title_bar = slice(0, 40 * before.width * 3)
            self.assertEqual(after.rgb[title_bar], before.rgb[title_bar], "the title bar is unchanged")
            self.save(session, window, "support-link-card")
            self.assertTrue(program.running())

    def test_outside_links_and_new_windows_open_in_the_browser(self):
        app = self.serve(3001, {"/": APP_PAGE})
        outside = self.serve(3002, {"/artigo": "<p>fora</p>"})
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            program, window = self.start_in_app(session, app)
            cases = [
                ({"href": OUTSIDE + "/artigo?a=1"}, "browser"),
                ({"href": OUTSIDE + "/artigo?a=2", "target": "_blank"}, "browser"),
                ({"href": OUTSIDE + "/artigo?a=3", "open": True}, "browser"),
                ({"href": "mailto:ana@example.com?subject=Oi"}, "mail"),
            ]
            for args, handler in cases:
                with self.subTest(args=args):
                    self.assertEqual(app.step("link", q.REACTION, args)["ok"], True)
                    click_middle(session, window)
                    wait_until(lambda: args["href"] in received()[handler], q.REACTION,
                               f"the {handler} gets {args['href']}")
                    if args.get("open"):
                        self.assertEqual(app.report("opened", q.REACTION)["isNull"], True)
            # Still the application, in the same document: it answers its next step.
            self.assertEqual(app.step("link", q.REACTION, {"href": "#"})["ok"], True)
            self.assertEqual([r for r in app.reports_so_far() if r["kind"] == "loaded"],
                             [{"kind": "loaded", "href": APP + "/"}])
            self.assertEqual(outside.requests, [], "nothing reached the outside site")
            # Each address once; the handlers start on their own, so in any order.
            got = received()
            self.assertEqual(sorted(got["browser"]), [OUTSIDE + "/artigo?a=" + n for n in "123"])
            self.assertEqual(got["mail"], ["mailto:ana@example.com?subject=Oi"])
            self.assertEqual({name for name, addresses in got.items() if addresses}, {"browser", "mail"})
            self.assertEqual(len(session.x11.shown_windows(q.APP_ID, program.pid)), 1, "no second window")

    def test_single_sign_on_round_trip_stays_in_the_window(self):
        app = self.serve(3001, {"/": APP_PAGE})
        sso = self.serve(3002, {"/sso": SSO_PAGE}, redirects={"/sso/entrar": APP + "/?sessao=ok"})
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            self.start_in_app(session, app)
            # The page goes away with its step: no report to wait for.
            app.start_step("go", {"href": OUTSIDE + "/sso"})
            sso.report("sso-page", q.REACTION)
            wait_until(lambda: [r for r in app.reports_so_far() if r == {"kind": "loaded", "href": APP + "/?sessao=ok"}],
                       q.REACTION, "the application is back after the sign-on page's post and redirect")
            self.assertEqual(received(), {"browser": [], "mail": []})
            self.assertEqual(app.step("notify", q.REACTION, {"titulo": "t", "corpo": "c"})["ok"], True)

    def test_failed_load_shows_the_card_and_retry_returns_to_the_address(self):
        app = self.serve(3001, {"/": APP_PAGE, "/pasta": APP_PAGE})
        with self.session(window_manager=True) as session:
            _, window = self.start_in_app(session, app)
            app.step("link", q.REACTION, {"href": APP + "/pasta?x=1"})
            app.close()
            click_middle(session, window)
            button = wait_until(lambda: shows_card(session, window), q.STARTUP, "the boot page shows the error card")
            self.save(session, window, "failed-load-card")

            again = self.serve(3001, {"/": APP_PAGE, "/pasta": APP_PAGE})
            click(session, window, *button)
            self.assertEqual(again.report("loaded", q.STARTUP)["href"], APP + "/pasta?x=1")
            # The page reports while it is parsed, before its first paint: until
            # then the window still shows the card's last paint.
            wait_until(lambda: not shows_card(session, window), q.REACTION, "the page replaces the card")

    def test_a_page_that_never_answers_is_given_up_and_the_service_comes_back(self):
        # The probe answers, then the room the program was started for
        # stalls: the window must not stay on an empty page for ever, and the
        # room must not be lost on the way back.
        room = "/room/abc-123"
        app = self.serve(3001, {"/": APP_PAGE, room: APP_PAGE}, hang_once={room})
        with self.session(window_manager=True) as session:
            program = q.start(session, ["orvalis://room/abc-123"])
            q.wait_shown(session, program)
            wait_until(lambda: app.given_up == 1, q.STARTUP, "the stalled request is given up")
            self.assertEqual(app.report("loaded", q.STARTUP)["href"], APP + room)
            self.assertEqual(app.requests.count(room), 2, "asked once more, after the probe")
            self.assertNotIn("/", app.requests, "never sent to the start page instead")
            self.assertGreaterEqual(app.requests.count("/api/version"), 2, "the probe ran again before it")

    def test_a_refused_certificate_leaves_the_card_after_a_few_tries(self):
        app = self.serve(3001, {"/": APP_PAGE})
        with self.session(window_manager=True) as session:
            tls = self.serve_self_signed(session, 3443)
            program, window = self.start_in_app(session, app)
            # The service answers each time, so the window goes back to the
            # address that failed, until the quick falls are too many.
            app.start_step("go", {"href": "https://127.0.0.1:3443/entrar"})
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the card stays after the failed tries")
            self.save(session, window, "certificate-card")
            # The first try and one return per fall allowed before the card stays.
            self.assertGreaterEqual(tls["connections"], 4, "the window went back to the address each time")
            loads = len([r for r in app.reports_so_far() if r["kind"] == "loaded"])
            holds_throughout(lambda: shows_card(session, window) and
                             len([r for r in app.reports_so_far() if r["kind"] == "loaded"]) == loads,
                             3, "the card stays; nothing is loaded again")
            self.assertTrue(program.running())

    def serve_self_signed(self, session, port):
        """An HTTPS server whose certificate nobody signed; counts the connections it gets."""
        key, cert = (os.path.join(session.root_dir, name) for name in ("tls.key", "tls.crt"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True, timeout=60)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        seen = {"connections": 0}

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = super().get_request()
                seen["connections"] += 1
                return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

            def handle_error(self, request, client_address):
                pass  # the engine hangs up on the certificate

        server = Server(("127.0.0.1", port), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return seen

    def test_killed_page_process_brings_the_application_back(self):
        app = self.serve(3001, {"/": APP_PAGE})
        with self.session(window_manager=True) as session:
            program, window = self.start_in_app(session, app)
            app.start_step("go", {"href": APP + "/?aqui=1"})
            wait_until(lambda: len([r for r in app.reports_so_far() if r["kind"] == "loaded"]) == 2, q.REACTION,
                       "the page moved within the application")
            app.reports.clear()
            killed = q.web_processes(program.pid)
            self.assertTrue(killed, "the page has a process of its own")
            for process in killed:
                process.signal(signal.SIGKILL)
            self.assertEqual(app.report("loaded", q.STARTUP)["href"], APP + "/?aqui=1")
            self.assertEqual(app.step("notify", q.REACTION, {"titulo": "De volta", "corpo": "ok"})["ok"], True)
            wait_until(lambda: [n for n in session.notifications.notifications() if n.summary == "De volta"],
                       q.REACTION, "the notification arrives")
            self.save(session, window, "after-kill")

    def test_a_page_that_keeps_ending_leaves_the_card(self):
        app = self.serve(3001, {"/": APP_PAGE})
        with self.session(window_manager=True) as session:
            program, window = self.start_in_app(session, app)
            for _ in range(4):
                app.reports.clear()
                for process in q.web_processes(program.pid):
                    process.signal(signal.SIGKILL)
                if shows_card(session, window):
                    break
                wait_until(lambda: app.reports_so_far() or shows_card(session, window), q.STARTUP,
                           "the application comes back or the card stays")
            wait_until(lambda: shows_card(session, window), q.STARTUP, "the card stays after quick ends")
            self.save(session, window, "keeps-ending-card")
            loads = len([r for r in app.reports_so_far() if r["kind"] == "loaded"])
            holds = lambda: shows_card(session, window) and \
                len([r for r in app.reports_so_far() if r["kind"] == "loaded"]) == loads
            holds_throughout(holds, 3, "the card stays; the page is not started again")

    def test_attachments_go_to_the_download_folder_under_free_names(self):
        attachment = ({"Content-Disposition": 'attachment; filename="relatorio.pdf"; filename*=UTF-8\'\'relat%C3%B3rio.pdf',
                       "Content-Type": "application/pdf"}, b"%PDF-1.4 teste")
        app = self.serve(3001, {"/": APP_PAGE}, files={"/anexo": attachment})
        with self.session(window_manager=True) as session:
            downloads = os.path.join(session.home, "Baixados")
            with open(os.path.join(session.config_home, "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Baixados"\n')
            names = ["relatório.pdf", "relatório (1).pdf"]
            _, window = self.start_in_app(session, app)
            for n, name in enumerate(names, 1):
                self.assertEqual(app.step("link", q.REACTION, {"href": APP + "/anexo"})["ok"], True)
                click_middle(session, window)
                path = os.path.join(downloads, name)
                wait_until(lambda: os.path.exists(path) and read(path) == attachment[1], q.REACTION, f"{name} is saved")
                wait_until(lambda: len([x for x in session.notifications.notifications()
                                        if x.summary == "Download concluído"]) == n, q.REACTION,
                           "a notification for each download")
            self.assertEqual(sorted(os.listdir(downloads)), sorted(names))
            bodies = [x.body for x in session.notifications.notifications() if x.summary == "Download concluído"]
            self.assertEqual(bodies, [f"“{name}” foi salvo em {downloads}." for name in names])
            # The application stayed where it was.
            self.assertEqual(app.step("link", q.REACTION, {"href": "#"})["ok"], True)

    def test_a_download_that_drops_the_pages_requests_loses_no_step(self):
        # The harness's step protocol against the real engine: a navigation
        # that becomes a download drops the document's pending requests, and
        # the page's question for its next step is one of them.
        attachment = ({"Content-Disposition": 'attachment; filename="nota.txt"', "Content-Type": "text/plain"},
                      b"nota")
        app = self.serve(3001, {"/": APP_PAGE}, files={"/nota": attachment})
        with self.session(window_manager=True) as session:
            _, window = self.start_in_app(session, app)
            self.assertEqual(app.step("link", q.REACTION, {"href": APP + "/nota"})["ok"], True)
            app.hold_next = q.REACTION
            wait_until(lambda: app.held, q.REACTION, "the page's question for its next step is held")
            app.start_step("notify", {"titulo": "depois do download", "corpo": ""})
            click_middle(session, window)
            wait_until(lambda: app.next_given_up, q.REACTION, "the download's navigation drops the question")
            self.assertEqual(app.report("notify", q.REACTION)["ok"], True, "the step is handed out again")
            path = os.path.join(session.home, "Downloads", "nota.txt")
            wait_until(lambda: os.path.exists(path) and read(path) == attachment[1], q.REACTION, "the file is saved")
            wait_until(lambda: concluded(session), q.REACTION, "the download is told of")
            self.assertEqual([n.summary for n in session.notifications.notifications()].count("depois do download"), 1)
            self.assertEqual([r["kind"] for r in app.reports_so_far()].count("notify"), 1)


# Schemes a page has asked the desktop to open; each gets a stand-in that
# would record its start.
OTHER_SCHEMES = ("ssh", "smb", "sftp", "ms-settings", "resource", "x-quadrel-test")


def register_other_handlers(session):
    """A stand-in handler for each of OTHER_SCHEMES, added to the session's defaults
    (after register_standins); returns it."""
    other = standins.Standin(session, "other", [f"x-scheme-handler/{s}" for s in OTHER_SCHEMES], "%u")
    with open(os.path.join(session.config_home, "mimeapps.list"), "a") as f:
        f.write("".join(f"{mime}={other.desktop_id}\n" for mime in other.mime_types))
    return other


def concluded(session):
    return [x for x in session.notifications.notifications() if x.summary == "Download concluído"]


class WhatAPageMayReachTest(E2ETestCase):
    """Each way a page (or another site's frame in it) tried to reach past the
    window, and the user's own clicks that still work beside them."""
    time_limit = 240

    def serve(self, port, pages, **kwargs):
        server = PageServer(port, pages, **kwargs)
        self.addCleanup(server.close)
        return server

    def start_in_app(self, session, app, program_binary=None):
        program = q.start(session, program_binary=program_binary)
        window = q.wait_shown(session, program)
        app.report("loaded", q.STARTUP)
        return program, window

    def click_link(self, session, window, app, href):
        self.assertEqual(app.step("link", q.REACTION, {"href": href})["ok"], True)
        click_middle(session, window)

    def test_a_build_for_its_own_service_hands_the_development_origin_out(self):
        app = self.serve(3003, {"/": APP_PAGE})
        dev = self.serve(3001, {"/": DEV_PAGE})
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            program, window = self.start_in_app(session, app, q.own_origin_binary())
            self.click_link(session, window, app, "http://localhost:3001/")
            wait_until(lambda: "http://localhost:3001/" in received()["browser"], q.REACTION,
                       "the browser gets the development origin")
            self.assertNotIn("/", dev.requests, "the window did not go there")
            # Still the application, in the same document.
            self.assertEqual(app.step("notify", q.REACTION, {"titulo": "ainda", "corpo": "aqui"})["ok"], True)
            self.assertEqual([r for r in app.reports_so_far() if r["kind"] == "loaded"],
                             [{"kind": "loaded", "href": q.OWN_ORIGIN + "/"}])
            # Sent there by the page's own script, the window shows it (as any
            # outside page), and the host answers it nothing.
            app.start_step("go", {"href": "http://localhost:3001/"})
            page = dev.report("dev-page", q.REACTION)
            self.assertFalse(page["notify"] and page["notify"]["ok"], page)
            self.assertNotIn("dev-origin", [n.summary for n in session.notifications.notifications()])

    def test_only_web_and_mail_links_leave_and_only_from_the_top_document(self):
        app = self.serve(3001, {"/": APP_PAGE})
        outside = self.serve(3002, {"/quadro": FRAME_LINK_PAGE})
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            other = register_other_handlers(session)
            program, window = self.start_in_app(session, app)
            refused = ["ssh://root@host.example", "smb://files.example/share", "sftp://host.example/etc/passwd",
                       "ms-settings:privacy", "resource:///org/gtk/x", "x-quadrel-test://run?a=1",
                       OUTSIDE + "/" + "a" * 100000]
            for href in refused:
                self.click_link(session, window, app, href)
            # Another site's frame over the whole window: its links go nowhere.
            for href in ("ssh://root@host.example", "mailto:frame@example.com", OUTSIDE + "/artigo?de=quadro"):
                outside.reports.clear()
                self.assertEqual(app.step("frame", q.REACTION, {"src": OUTSIDE + "/quadro?href=" +
                                                                 urllib.parse.quote(href, safe="")})["ok"], True)
                outside.report("frame-shown", q.REACTION)
                click_middle(session, window)
            # The user's own mail link, with a file to attach asked for: the
            # mail client gets the message without it. Its arrival also says
            # every click before it has been decided.
            self.click_link(session, window, app, "mailto:ana@example.com?subject=Oi&attach=/etc/passwd&body=Tchau")
            wait_until(lambda: received()["mail"], q.REACTION, "the mail client is started")
            self.assertEqual(received(), {"browser": [], "mail": ["mailto:ana@example.com?subject=Oi&body=Tchau"]})
            self.assertEqual(other.starts(), [], "no other program was started")
            self.assertTrue(program.running())

    def test_a_frame_or_a_script_without_a_click_opens_no_room(self):
        app = self.serve(3001, {"/": APP_PAGE})
        outside = self.serve(3002, {"/sala": FRAME_ROOM_PAGE})
        with self.session(window_manager=True) as session:
            program, window = self.start_in_app(session, app)
            # A hidden frame of another site, and the page's own script.
            app.step("frame", q.REACTION, {"src": OUTSIDE + "/sala", "hidden": True})
            outside.report("frame-ran", q.REACTION)
            app.start_step("go", {"href": "orvalis://room/script-room"})
            # The user's click on a room link in the application is the one
            # that opens; after it, the others would have been too.
            self.click_link(session, window, app, "orvalis://room/abc-123")
            wait_until(lambda: [r for r in app.reports_so_far() if r["kind"] == "abrirLink"], q.REACTION,
                       "the page's abrirLink hook is called")
            self.assertEqual([r["path"] for r in app.reports_so_far() if r["kind"] == "abrirLink"], ["/room/abc-123"])

    def test_downloads_only_on_the_users_click_and_one_per_click(self):
        attachment = ({"Content-Disposition": 'attachment; filename="lote.bin"', "Content-Type": "application/octet-stream"},
                      b"conteudo do lote")
        app = self.serve(3001, {"/": APP_PAGE}, files={"/lote": attachment}, redirects={"/via": APP + "/lote?via=1"})
        outside = self.serve(3002, {}, files={"/escondido": attachment})
        with self.session(window_manager=True) as session:
            # No download folder named by the desktop: ~/Downloads, never the home folder.
            self.assertFalse(os.path.exists(os.path.join(session.config_home, "user-dirs.dirs")))
            downloads = os.path.join(session.home, "Downloads")
            home_before = set(os.listdir(session.home))
            program, window = self.start_in_app(session, app)

            # Another site's hidden frame, and the page's own script, unasked.
            app.step("frame", q.REACTION, {"src": OUTSIDE + "/escondido", "hidden": True})
            wait_until(lambda: "/escondido" in outside.requests, q.REACTION, "the hidden frame asks for its file")
            self.assertEqual(app.step("loop", q.REACTION, {"href": APP + "/lote", "count": 20})["ok"], True)
            wait_until(lambda: app.requests.count("/lote") >= 1, q.REACTION, "the script's downloads are asked for")

            # One click that asks for five: one file.
            self.assertEqual(app.step("many", q.REACTION, {"href": APP + "/lote", "count": 5})["ok"], True)
            click_middle(session, window)
            first = os.path.join(downloads, "lote.bin")
            wait_until(lambda: os.path.exists(first) and read(first) == attachment[1], q.REACTION, "the click's file is saved")
            # A second click, a second file; by then anything else would have come too.
            self.click_link(session, window, app, APP + "/lote?outra=1")
            second = os.path.join(downloads, "lote (1).bin")
            wait_until(lambda: os.path.exists(second) and read(second) == attachment[1], q.REACTION,
                       "the second click's file is saved")
            # A click whose link the server redirects to the file.
            self.click_link(session, window, app, APP + "/via")
            third = os.path.join(downloads, "lote (2).bin")
            wait_until(lambda: os.path.exists(third) and read(third) == attachment[1], q.REACTION,
                       "the redirected click's file is saved")
            wait_until(lambda: len(concluded(session)) >= 3, q.REACTION, "each saved file is told of")
            self.assertEqual(sorted(os.listdir(downloads)), ["lote (1).bin", "lote (2).bin", "lote.bin"])
            self.assertEqual(len(concluded(session)), 3, [n.body for n in concluded(session)])
            self.assertEqual(set(os.listdir(session.home)) - home_before, {"Downloads"} - home_before,
                             "nothing landed in the home folder itself")
            self.assertEqual(oct(os.stat(downloads).st_mode & 0o777), oct(0o755 & ~current_umask()))
            self.assertTrue(program.running())

    def test_a_users_day_a_web_link_and_a_mail_link_in_a_message(self):
        app = self.serve(3001, {"/": APP_PAGE})
        with self.session(window_manager=True) as session:
            received = register_standins(session)
            program, window = self.start_in_app(session, app)
            self.click_link(session, window, app, "https://news.example.org/artigo?id=7")
            self.click_link(session, window, app, "mailto:ana@example.com?subject=Reuni%C3%A3o&cc=bia@example.com")
            wait_until(lambda: received()["browser"] and received()["mail"], q.REACTION, "both handlers are started")
            self.assertEqual(received(), {"browser": ["https://news.example.org/artigo?id=7"],
                                          "mail": ["mailto:ana@example.com?subject=Reuni%C3%A3o&cc=bia%40example.com"]})
            self.assertEqual(app.step("notify", q.REACTION, {"titulo": "ainda", "corpo": "aqui"})["ok"], True)
            self.assertEqual([r for r in app.reports_so_far() if r["kind"] == "loaded"],
                             [{"kind": "loaded", "href": APP + "/"}])


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main()
