"""End-to-end tests of a notification service that is slow or does not answer.

The service on the private bus is a stand-in speaking the real interface
(fixtures/held_notification_server.py) that takes the name and holds its
answers. The page asks for a notification and, without waiting for it, for
another main-thread command; what the test looks at is the order in which
the two answers come back, the window hiding to the tray, and the answer
notificar itself ends with. Runs inside a private network namespace (see
CMakeLists.txt)."""

import json
import os
import sys
import unittest

import quadrel as q
from harness import E2ETestCase, wait_until
from pages import PageServer, steps_page

SERVER = os.path.join(os.path.dirname(__file__), "fixtures", "held_notification_server.py")
NOTIFICATIONS = "org.freedesktop.Notifications"
# The time notificar waits for the service (docs/page-api.md), and its answer then.
SERVICE_TIME_LIMIT = 10
NO_ANSWER = "O serviço de notificações não respondeu."

# "race" asks for a notification and, while it is pending, for the attention
# request; it reports the attention's answer and which of the two had
# settled by then. "settle" waits for the notification's answer.
PAGE = steps_page("""
  race: async (args) => {
    const asked = performance.now();
    pending = attempt('notificar', args).then((answer) => {
      order.push('notificar');
      return Object.assign(answer, {ms: Math.round(performance.now() - asked)});
    });
    const second = performance.now();
    const attention = await attempt('chamar_atencao', {});
    order.push('chamar_atencao');
    return {attention, order: order.slice(), ms: Math.round(performance.now() - second)};
  },
  settle: async () => Object.assign(await pending, {order: order.slice()}),
  attention: () => attempt('chamar_atencao', {}),
""", preamble="const order = []; let pending = null;")


class HeldNotificationServer:
    def __init__(self, session, answer_after=None):
        args = [SERVER] + ([] if answer_after is None else ["--answer-after", str(answer_after)])
        self.process = session.launch("/usr/bin/python3", args)
        session.bus.wait_for_owner(NOTIFICATIONS, self.process.pid, timeout=30)

    def events(self, kind):
        lines = [json.loads(line) for line in self.process.stdout().splitlines() if line.strip()]
        return [e for e in lines if e["event"] == kind]

    def received(self, summary):
        return [e for e in self.events("received") if e.get("summary") == summary]


class NotificationDelaysTest(E2ETestCase):
    time_limit = 180

    def start(self, session):
        server = PageServer(3001, {"/": PAGE})
        self.addCleanup(server.close)
        program = q.start(session)
        window = q.wait_shown(session, program)
        wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")
        return server, program, window

    def race(self, server, service, title):
        raced = server.step("race", q.REACTION, {"titulo": title, "corpo": "corpo"})
        print(f"\n{self.id()}: chamar_atencao answered in {raced['ms']} ms", file=sys.stderr)
        self.assertEqual(raced["attention"], {"ok": True, "value": None})
        self.assertEqual(raced["order"], ["chamar_atencao"],
                         "the second command answers while notificar is still pending")
        wait_until(lambda: service.received(title), q.REACTION, "the notification reaches the service")

    def settle(self, server):
        settled = server.step("settle", SERVICE_TIME_LIMIT + q.REACTION)
        print(f"{self.id()}: notificar answered in {settled.get('ms')} ms", file=sys.stderr)
        self.assertEqual(settled["order"], ["chamar_atencao", "notificar"])
        return settled

    def test_silent_service_holds_nothing_but_its_own_notification(self):
        with self.session(notifications=False) as session:
            service = HeldNotificationServer(session)
            server, program, window = self.start(session)
            self.race(server, service, "preso")

            # The close-to-tray notice goes to the same silent service.
            session.x11.request_close(window)
            q.wait_hidden(session, window)
            wait_until(lambda: service.received(q.NOTICE_SUMMARY), q.REACTION, "the notice reaches the service")
            self.assertEqual(server.step("attention", q.REACTION), {"kind": "attention", "ok": True, "value": None},
                             "commands still answer after the close")

            settled = self.settle(server)
            self.assertEqual((settled["ok"], settled["reason"]), (False, NO_ANSWER))
            self.assertEqual(service.events("answered"), [])
            self.assertTrue(program.running())

    def test_slow_service_gets_the_notification_and_notificar_resolves_null(self):
        with self.session(notifications=False) as session:
            service = HeldNotificationServer(session, answer_after=5)
            server, program, _ = self.start(session)
            self.race(server, service, "lento")

            settled = self.settle(server)
            self.assertEqual((settled["ok"], settled["value"]), (True, None))
            [notification] = service.received("lento")
            self.assertEqual(notification["app_name"], q.NOTICE_APP_NAME)
            self.assertEqual(notification["hints"].get("desktop-entry"), q.APP_ID)
            self.assertIn(notification["id"], [e["id"] for e in service.events("answered")])
            self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
