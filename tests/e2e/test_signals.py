"""End-to-end tests of the desktop signals through the page API: the badge
drawn over the window icon and over the tray icon, the notification with its
texts cut, and the attention request on a window in the background.

A page on the development origin runs one step at a time when the test asks
for it, and reports each answer; the test looks at the window's X11
properties and the notification server from outside. Runs inside a private
network namespace (see CMakeLists.txt)."""

import unittest

from gi.repository import Gio, GLib

import quadrel as q
from harness import E2ETestCase, holds_throughout, wait_until
from pages import PageServer, steps_page
from test_tray import ITEM_INTERFACE, wait_for_item

URGENCY_HINT = 1 << 8

STEPS_PAGE = steps_page("""
  badge: () => attempt('definir_selo', {rgba: square(16, [255, 0, 0, 255]), largura: 16, altura: 16}),
  'too-wide': () => attempt('definir_selo', {rgba: square(65, [0, 0, 255, 255]).slice(0, 65 * 4), largura: 65, altura: 1}),
  clear: () => attempt('definir_selo', {rgba: [], largura: 0, altura: 0}),
  notify: () => attempt('notificar', {titulo: 'ç'.repeat(130), corpo: 'b'.repeat(300)}),
  minimize: () => window.QuadrelHost.window.minimize().then(() => ({ok: true})),
  attention: () => attempt('chamar_atencao', {}),
""", preamble="""
function square(size, rgba) { const p = []; for (let i = 0; i < size * size; i++) p.push(...rgba); return p; }
""")


def icons(x11, window):
    """_NET_WM_ICON as {size: list of ARGB pixels}."""
    data = list(x11._property(window, "_NET_WM_ICON", "CARDINAL") or [])
    result, i = {}, 0
    while i + 2 <= len(data):
        w, h = data[i], data[i + 1]
        result[w] = data[i + 2:i + 2 + w * h]
        i += 2 + w * h
    return result


def pixel(icon, size, x, y):
    return icon[y * size + x] & 0xFFFFFFFF


def tray_pixmaps(item):
    """The tray icon's IconPixmap as {size: ARGB bytes in network order}."""
    return {w: bytes(data) for w, h, data in item.properties()["IconPixmap"]}


def argb_at(pixmap, size, x, y):
    offset = (y * size + x) * 4
    return int.from_bytes(pixmap[offset:offset + 4], "big")


class SignalCounter:
    """Counts a D-Bus signal broadcast on the test's bus, as a tray host listening for it would."""

    def __init__(self, address, interface, member):
        self.count = 0
        self.received = []  # each signal's arguments, as Python values
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._connection.signal_subscribe(None, interface, member, None, None, Gio.DBusSignalFlags.NONE,
                                          self._received)

    def _received(self, _connection, _sender, _path, _interface, _member, parameters):
        self.count += 1
        self.received.append(parameters.unpack())

    def seen(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return self.count

    def close(self):
        if not self._connection.is_closed():  # the session's end closes it when the bus goes
            self._connection.close_sync(None)


def check_tray_badge(test, session, server, program):
    """The page's counter image over every size of the tray icon, announced with NewIcon; an empty
    image gives back the plain icon byte for byte. Shared by the X11 and the Wayland suites."""
    new_icon = SignalCounter(session.bus.address, ITEM_INTERFACE, "NewIcon")
    test.addCleanup(new_icon.close)
    item = wait_for_item(session, program)
    wait_until(lambda: any(r == "/next" for r in server.requests), q.STARTUP, "the page runs")
    plain = tray_pixmaps(item)
    test.assertGreaterEqual(len(plain), 2, "the tray icon has several sizes")

    test.assertEqual(server.step("badge", q.REACTION)["ok"], True)
    wait_until(lambda: new_icon.seen() >= 1, q.REACTION, "the item tells the hosts to read its icon again")
    badged = tray_pixmaps(item)
    test.assertEqual(sorted(badged), sorted(plain), "every size keeps its place")
    for size, pixmap in badged.items():
        test.assertEqual(argb_at(pixmap, size, size - 1, size - 1), 0xFFFF0000, f"lower right at {size}")
        if size > 16:
            test.assertEqual(argb_at(pixmap, size, 0, 0), argb_at(plain[size], size, 0, 0), f"upper left at {size}")

    refused = server.step("too-wide", q.REACTION)
    test.assertEqual(refused["reason"], "Imagem do contador inválida.")
    test.assertEqual(tray_pixmaps(item), badged, "a refused badge leaves the tray icon as it was")

    announced = new_icon.seen()
    test.assertTrue(server.step("clear", q.REACTION)["ok"])
    wait_until(lambda: new_icon.seen() > announced, q.REACTION, "the plain icon is announced")
    test.assertEqual(tray_pixmaps(item), plain, "the plain tray icon comes back exactly")


class SignalsTest(E2ETestCase):
    time_limit = 300

    def test_badge_notification_and_attention_through_the_page(self):
        server = PageServer(3001, {"/": STEPS_PAGE})
        self.addCleanup(server.close)
        # A window manager, so that the window can be minimized: a withdrawn
        # (hidden) window has no taskbar entry to ask for attention with.
        with self.session(window_manager=True) as session:
            program = q.start(session)
            window = q.wait_shown(session, program)
            wait_until(lambda: any(r == "/next" for r in server.requests), q.STARTUP, "the page runs")
            x11 = session.x11
            plain = icons(x11, window)
            self.assertTrue(plain, "the window has an icon")

            self.assertEqual(server.step("badge", q.REACTION)["ok"], True)
            badged = wait_until(lambda: (lambda i: i if i != plain else None)(icons(x11, window)), q.REACTION,
                                "the icon changes")
            for size, icon in badged.items():
                self.assertEqual(pixel(icon, size, size - 1, size - 1), 0xFFFF0000, f"lower right at {size}")
                if size > 16:
                    self.assertEqual(pixel(icon, size, 0, 0), pixel(plain[size], size, 0, 0), f"upper left at {size}")

            refused = server.step("too-wide", q.REACTION)
            self.assertEqual(refused, {"kind": "too-wide", "ok": False, "reason": "Imagem do contador inválida."})
            self.assertEqual(icons(x11, window), badged, "a refused badge changes nothing")

            self.assertTrue(server.step("clear", q.REACTION)["ok"])
            wait_until(lambda: icons(x11, window) == plain, q.REACTION, "the plain icon comes back exactly")

            self.assertTrue(server.step("notify", q.REACTION)["ok"])
            shown = wait_until(lambda: [n for n in session.notifications.notifications() if n.summary.startswith("ç")],
                               q.REACTION, "the notification reaches the server")
            self.assertEqual(shown[0].summary, "ç" * 120)
            self.assertEqual(shown[0].body, "b" * 240)

            urgent = lambda: (x11._property(window, "WM_HINTS", "WM_HINTS") or [0])[0] & URGENCY_HINT
            wait_until(lambda: x11.has_input_focus(window), q.REACTION, "the window has the focus")
            self.assertEqual(server.step("attention", q.REACTION)["value"], None)
            holds_throughout(lambda: not urgent(), 1, "a focused window must not ask for attention")
            with server._lock:
                server.reports.clear()
            server.step("minimize", q.REACTION)
            wait_until(lambda: x11.wm_state(window) == "iconic", q.REACTION, "the window is minimized")
            self.assertEqual(server.step("attention", q.REACTION)["value"], None)
            wait_until(urgent, q.REACTION, "the minimized window asks for attention")
            self.assertEqual(x11.wm_state(window), "iconic", "the attention request must not restore the window")

    def test_badge_reaches_the_tray_icon_and_an_empty_image_removes_it(self):
        server = PageServer(3001, {"/": STEPS_PAGE})
        self.addCleanup(server.close)
        with self.session(tray=True) as session:
            program = q.start(session)
            check_tray_badge(self, session, server, program)

    def test_notification_without_a_notification_service_rejects_with_its_error(self):
        page = STEPS_PAGE
        server = PageServer(3001, {"/": page})
        self.addCleanup(server.close)
        with self.session(notifications=False) as session:
            program = q.start(session)
            q.wait_shown(session, program)
            result = server.step("notify", q.STARTUP)
            self.assertFalse(result["ok"])
            self.assertTrue(result["reason"].strip(), "the service's error text reaches the page")

    def test_notification_texts_show_as_typed_on_services_with_and_without_markup(self):
        """Another person's message reaches the body: on a service that reads
        markup it must not turn bold, link or load an image; control
        characters never reach the service."""
        typed = 'x < y && <b>negrito</b> <3 <a href="http://h/">l</a> <img src="file:///etc/passwd">'
        server = PageServer(3001, {"/": steps_page("notify: (args) => attempt('notificar', args),")})
        self.addCleanup(server.close)
        with self.session(notifications=False) as session:
            markup = session.start_notifications()
            program = q.start(session)
            q.wait_shown(session, program)
            args = {"titulo": "de <Ana>\r\x1b[2J & \x07cia", "corpo": typed + "\r\nfim\tok\x00"}
            self.assertTrue(server.step("notify", q.STARTUP, args)["ok"])
            [shown] = wait_until(lambda: markup.notifications(), q.REACTION, "the notification reaches the service")
            self.assertEqual(shown.summary, "de <Ana>[2J & cia", "the summary is plain text: never escaped")
            self.assertEqual(shown.body, typed.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                             + "\nfim\tok")

            # The desktop's service replaced by one that shows bodies literally.
            markup.process.stop()
            plain = session.start_notifications(capabilities=["body"])
            # It is asked what it reads once it takes the name: wait for that question.
            wait_until(lambda: plain.calls("GetCapabilities"), q.REACTION, "the new service is asked what it reads")
            self.assertTrue(server.step("notify", q.REACTION, args)["ok"])
            [shown] = wait_until(lambda: plain.notifications(), q.REACTION, "the notification reaches the new service")
            self.assertEqual(shown.body, typed + "\nfim\tok")


if __name__ == "__main__":
    unittest.main()
