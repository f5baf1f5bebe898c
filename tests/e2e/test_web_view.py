"""End-to-end tests of what the web view gives pages as a browser would:
cookies kept between runs, page zoom, camera and microphone asked of the
user, and spell checking.

The program's compiled-in origin is the development origin http://localhost:3001;
a loopback server there stands in for the service. Runs inside a private
network namespace (see CMakeLists.txt)."""

import os
import sqlite3
import subprocess
import unittest

import quadrel as q
from harness import E2ETestCase, Rect, wait_until
from pages import PageServer, steps_page

LOGIN_PAGE = ("""<!doctype html><meta charset="utf-8"><script>
fetch('/seen').then(() => fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'logged-in'})}));
</script>""", {"Set-Cookie": ["login=abc123; Max-Age=2592000; Path=/; HttpOnly",
                              "tab=xyz; Path=/; HttpOnly"]})

MEASURE_PAGE = steps_page("measure: async () => ({width: innerWidth, ratio: devicePixelRatio}),")

# A page built against the browser stand-in loads it first; inside the
# program the stand-in steps aside and the program's own object answers.
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "quadrel-host-standin.js")
IDENTITY_PAGE = steps_page("""
identity: async () => {
  const host = window.QuadrelHost;
  const version = Object.getOwnPropertyDescriptor(host, 'version');
  return {version: host.version, platform: host.platform, frozen: Object.isFrozen(host),
          fixed: !version.writable && !version.configurable, agent: navigator.userAgent,
          permission: Notification.permission,
          queried: (await navigator.permissions.query({name: 'notifications'})).state,
          standin: typeof window.QuadrelHostStandin};
},
asked: async () => ({permission: await Notification.requestPermission(), after: Notification.permission}),
""").replace("<script>", '<script src="/quadrel-host-standin.js"></script><script>', 1)

SCHEME_PAGE = steps_page("scheme: async () => ({dark: matchMedia('(prefers-color-scheme: dark)').matches}),")

MEDIA_STEPS = """
media: async (wanted) => {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(wanted);
    stream.getTracks().forEach((track) => track.stop());
    return {ok: true};
  } catch (error) { return {ok: false, name: error.name}; }
},
notification: async () => ({permission: await Notification.requestPermission()}),
location: () => new Promise((resolve) => navigator.geolocation.getCurrentPosition(
    () => resolve({code: 0}), (error) => resolve({code: error.code}))),
go: (url) => { location.href = url; return {ok: true}; },
"""
MEDIA_DIALOG_TITLE = "Câmera e microfone"
CAMERA = {"video": True}
MICROPHONE = {"audio": True}

SPELLING_PAGE = steps_page("""
focus: async () => { const field = document.getElementById('field'); field.focus(); return {ok: document.activeElement === field}; },
words: async () => {
  const text = document.getElementById('field').firstChild;
  const words = [];
  if (text) for (const match of text.data.matchAll(/\\S+/g)) {
    const range = document.createRange();
    range.setStart(text, match.index);
    range.setEnd(text, match.index + match[0].length);
    const box = range.getBoundingClientRect();
    words.push({word: match[0], left: box.left, right: box.right, top: box.top, bottom: box.bottom});
  }
  return {words};
},
""", preamble="""
document.write('<body style="margin:0;background:#fff"><div id="field" contenteditable="true" spellcheck="true" ' +
               'style="position:fixed;left:20px;top:20px;width:800px;height:80px;font:32px sans-serif;' +
               'color:#000;background:#fff;outline:none;caret-color:transparent"></div></body>');
""")


def red_pixels(image):
    """How many pixels are clearly red: the engine's mark under a misspelt word."""
    r, g, b = image.rgb[0::3], image.rgb[1::3], image.rgb[2::3]
    return sum(1 for i in range(len(r)) if r[i] > 160 and g[i] < 110 and b[i] < 110)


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
            self.assertEqual(os.stat(store).st_mode & 0o077, 0, "the store is the user's alone")

            with server._lock:
                server.request_headers.clear()
            q.start(session)
            wait_until(lambda: cookies_sent(server, "/"), q.STARTUP, "the next run asks for the page")
            self.assertEqual(cookies_sent(server, "/")[0], {"login": "abc123"},
                             "the next run's first request carries the kept cookie and not the session one")


class IdentityTest(E2ETestCase):
    time_limit = 120

    def test_the_page_and_the_service_know_the_desktop_program_and_its_version(self):
        version = os.environ["QUADREL_VERSION"]
        with open(STANDIN, "rb") as standin:
            files = {"/quadrel-host-standin.js": ({"Content-Type": "text/javascript"}, standin.read())}
        server = PageServer(3001, {"/": IDENTITY_PAGE}, files=files)
        self.addCleanup(server.close)
        with self.session() as session:
            q.start(session)
            seen = server.step("identity", q.STARTUP)
            self.assertEqual((seen["version"], seen["platform"]), (version, "linux"))
            self.assertEqual((seen["frozen"], seen["fixed"]), (True, True), "part of the frozen interface")
            self.assertIn("/quadrel-host-standin.js", server.requests, "the page loads the stand-in")
            self.assertEqual(seen["standin"], "undefined", "which steps aside inside the program")

            agent = seen["agent"]
            self.assertTrue(agent.endswith(f" Quadrel/{version}"), agent)
            self.assertIn("AppleWebKit/", agent, "the engine's own User-Agent comes first")
            with server._lock:
                sent = [h.get("User-Agent") for p, h in server.request_headers if p == "/"]
            self.assertEqual(sent[:1], [agent], "the service reads the same User-Agent as the page")

            # Refused without asking, and the page is told so before it asks.
            self.assertEqual((seen["permission"], seen["queried"]), ("denied", "denied"))
            self.assertEqual(server.step("asked", q.REACTION), {"kind": "asked", "permission": "denied",
                                                                "after": "denied"})


class AppearanceTest(E2ETestCase):
    time_limit = 120

    def test_the_service_page_is_told_the_dark_appearance_on_its_first_load(self):
        # The desktop's own preference is light: the dark one is the program's.
        server = PageServer(3001, {"/": SCHEME_PAGE})
        self.addCleanup(server.close)
        with self.session() as session:
            program = q.start(session)
            q.wait_shown(session, program)
            self.assertIs(server.step("scheme", q.STARTUP)["dark"], True)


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


class MediaPermissionTest(E2ETestCase):
    time_limit = 240

    def media_dialogs(self, session, program):
        x11 = session.x11
        return [w for w in x11.shown_windows(q.APP_ID, program.pid) if x11.title(w) == MEDIA_DIALOG_TITLE]

    def answer(self, session, program, keys):
        """Waits for the one camera and microphone dialog, keeps a screenshot of it, and answers with keys."""
        dialogs = wait_until(lambda: self.media_dialogs(session, program), q.REACTION, "the dialog is shown")
        self.assertEqual(len(dialogs), 1)
        dialog = dialogs[0]
        image = session.x11.capture(dialog)
        self.assertLess(image.bright_fraction(), 0.99, "the dialog shows something")
        if os.environ.get("QUADREL_E2E_ARTIFACTS"):
            os.makedirs(os.environ["QUADREL_E2E_ARTIFACTS"], exist_ok=True)
            image.save_png(os.path.join(os.environ["QUADREL_E2E_ARTIFACTS"], f"media-dialog-{keys}.png"))
        xdotool(session, "windowactivate", "--sync", str(dialog))
        wait_until(lambda: session.x11.has_input_focus(dialog), q.REACTION, "the dialog has the keyboard focus")
        xdotool(session, "key", keys)
        wait_until(lambda: not self.media_dialogs(session, program), q.REACTION, "the dialog goes away")

    def test_the_service_page_asks_the_user_and_other_pages_are_refused_unasked(self):
        # The service's page holds a frame of another origin, not delegated
        # the camera (no allow attribute), that runs the other server's steps.
        frame = "document.write('<iframe src=\"http://localhost:3002/\"></iframe>');"
        granted = PageServer(3001, {"/": steps_page(MEDIA_STEPS, preamble=frame)})
        self.addCleanup(granted.close)
        other = PageServer(3002, {"/": steps_page(MEDIA_STEPS)})
        self.addCleanup(other.close)
        third = PageServer(3003, {"/": steps_page(MEDIA_STEPS)})
        self.addCleanup(third.close)
        with self.session(window_manager=True) as session:
            program = q.start(session, program_binary=q.simulated_capture_binary())
            q.wait_shown(session, program)
            wait_until(lambda: "/next" in granted.requests, q.STARTUP, "the page runs")

            wait_until(lambda: "/next" in other.requests, q.STARTUP, "the frame runs")
            self.assertEqual(other.step("media", q.REACTION, CAMERA)["name"], "NotAllowedError")
            self.assertEqual(self.media_dialogs(session, program), [], "a frame of another origin is refused unasked")

            granted.start_step("media", CAMERA)
            self.answer(session, program, "alt+n")
            self.assertEqual(granted.report("media", q.REACTION), {"kind": "media", "ok": False,
                                                                   "name": "NotAllowedError"})
            self.assertEqual(granted.step("media", q.REACTION, CAMERA)["name"], "NotAllowedError",
                             "a refused camera stays refused for the run")
            self.assertEqual(self.media_dialogs(session, program), [], "and is not asked again")

            granted.start_step("media", MICROPHONE)
            self.answer(session, program, "alt+p")
            self.assertEqual(granted.report("media", q.REACTION), {"kind": "media", "ok": True})
            self.assertEqual(granted.step("media", q.REACTION, MICROPHONE), {"kind": "media", "ok": True},
                             "an allowed microphone is not asked for again")
            self.assertEqual(self.media_dialogs(session, program), [])

            self.assertEqual(granted.step("notification", q.REACTION)["permission"], "denied",
                             "other engine permissions are refused unasked, also to the service")
            self.assertEqual(granted.step("location", q.REACTION)["code"], 1, "PERMISSION_DENIED")
            self.assertEqual(self.media_dialogs(session, program), [])

            # A server of its own: the frame of 3002 polls until the new page
            # replaces its document, and a step it took on its way out would
            # never be answered. The page goes away with its step, and its
            # answer with it: the third page's answers tell it went.
            granted.start_step("go", "http://localhost:3003/")
            self.assertEqual(third.step("media", q.STARTUP, MICROPHONE),
                             {"kind": "media", "ok": False, "name": "NotAllowedError"},
                             "another origin is refused, even for a device the service was allowed")
            self.assertEqual(third.step("media", q.REACTION, CAMERA)["name"], "NotAllowedError")
            self.assertEqual(self.media_dialogs(session, program), [], "without asking")


class SpellCheckingTest(E2ETestCase):
    time_limit = 240

    def test_a_misspelt_portuguese_word_is_marked_and_a_correct_one_is_not(self):
        server = PageServer(3001, {"/": SPELLING_PAGE})
        self.addCleanup(server.close)
        with self.session(window_manager=True) as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")
            xdotool(session, "windowactivate", "--sync", str(window))
            wait_until(lambda: session.x11.has_input_focus(window), q.REACTION, "the window has the focus")
            self.assertTrue(server.step("focus", q.REACTION)["ok"])
            xdotool(session, "type", "--delay", "30", "obrigado obrigadu ")
            words = wait_until(lambda: (lambda w: w if len(w) == 2 else None)(
                server.step("words", q.REACTION)["words"]), q.REACTION, "both words are typed")
            correct, wrong = words

            def under(word):
                # The mark is drawn just below the text, inside the line box.
                area = Rect(int(word["left"]), int(word["top"]), int(word["right"] - word["left"]),
                            int(word["bottom"] - word["top"]) + 6)
                return red_pixels(session.x11.capture(window, area))

            wait_until(lambda: under(wrong) > 0, q.REACTION, f"{wrong['word']!r} is marked")
            self.assertEqual(under(correct), 0, f"{correct['word']!r} is not marked")


if __name__ == "__main__":
    unittest.main()
