"""End-to-end test of the service link: the real program against the bundled
reference service on the development origin.

The service first answers its health request with 503: the boot page shows
its error card. Switched to 200, the card's "Tentar de novo" button (found on
screen as the card's one white button, and clicked like a user would) makes
the program probe again and move on to the demonstration web application,
which reports from inside the program that the host interface is there.
Runs inside a private network namespace (see CMakeLists.txt).
"""

import json
import os
import unittest
import urllib.request

import quadrel as q
from harness import E2ETestCase, program_path, wait_until

SERVICE = "http://127.0.0.1:3001"


def service_get(path):
    with urllib.request.urlopen(SERVICE + path, timeout=10) as answer:
        return json.loads(answer.read())


def service_post(path, body):
    request = urllib.request.Request(SERVICE + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def events(kind=None):
    return [e for e in service_get("/test/events") if kind is None or e["kind"] == kind]


def health_requests():
    return [e for e in events("request") if e["path"] == "/api/version"]


def reports(report_type):
    return [e["report"] for e in events("report") if e["report"].get("type") == report_type]


# The card's primary button is 34 px tall; the loading line's white fill,
# which grows past 100 px while the probe runs, is 2 px. Anything this tall
# is the button.
BUTTON_ROWS = 20


def white_button(image):
    """Centre of the tallest band of near-white rows, when it is as tall as the card's primary button."""
    rows = []
    for y in range(image.height):
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        xs = [x for x in range(image.width) if min(row[3 * x:3 * x + 3]) >= 235]
        if len(xs) >= 100:
            rows.append((y, min(xs), max(xs)))
    bands = []
    for row in rows:
        if bands and row[0] == bands[-1][-1][0] + 1:
            bands[-1].append(row)
        else:
            bands.append([row])
    band = max(bands, key=len, default=[])
    if len(band) < BUTTON_ROWS:
        return None
    top, bottom = band[0][0], band[-1][0]
    left = min(r[1] for r in band)
    right = max(r[2] for r in band)
    return (left + right) // 2, (top + bottom) // 2


class ServiceLinkTest(E2ETestCase):
    time_limit = 300

    def start_service(self, session, *args):
        binary = program_path("QUADREL_REFERENCE_SERVICE_BIN")
        service = session.launch(binary, ["--port", "3001", *args])
        wait_until(lambda: "listening on" in service.stdout() or not service.running(), q.STARTUP,
                   "the reference service listens")
        self.assertTrue(service.running(), service.stderr())
        return service

    def test_error_card_then_retry_moves_on_to_the_web_application(self):
        with self.session() as session:
            self.start_service(session, "--status", "503")
            program = q.start(session)
            window = q.wait_shown(session, program)
            wait_until(health_requests, q.STARTUP, "the program asks the service's health")

            # The card shows after the probe's wait; its white button is the sign.
            frame = wait_until(lambda: (lambda img: img if white_button(img) else None)(
                session.x11.capture(window)), q.REACTION, "the boot page shows the error card")
            self.assertFalse(reports("page-loaded"), "the program must stay on the boot page")

            service_post("/control", {"status": 200})
            asked_before = len(health_requests())
            x, y = white_button(frame)
            geometry = session.x11.geometry(window)
            session.click(geometry.x + x, geometry.y + y)

            wait_until(lambda: len(health_requests()) > asked_before, q.REACTION,
                       "retry makes the program ask again")
            loaded = wait_until(lambda: reports("page-loaded"), q.STARTUP,
                                "the demonstration web application loads in the program")
            self.assertTrue(loaded[0]["host_present"], "the web application sees the host interface")
            self.assertEqual(loaded[0]["path"], "/")

    def test_service_answering_at_start_opens_the_web_application(self):
        with self.session() as session:
            self.start_service(session)
            program = q.start(session)
            q.wait_shown(session, program)
            loaded = wait_until(lambda: reports("page-loaded"), q.STARTUP,
                                "the demonstration web application loads in the program")
            self.assertTrue(loaded[0]["host_present"])
            self.assertEqual(len(health_requests()), 1, "one probe request per run")


if __name__ == "__main__":
    unittest.main()


class RoomLinkTest(E2ETestCase):
    """Room links meet the service: a link that starts the program becomes the
    first page it opens; a link handed over while the web application is shown
    reaches the page's hook and navigates nowhere."""
    time_limit = 300

    start_service = ServiceLinkTest.start_service

    def test_link_at_start_opens_the_room_once_the_service_answers(self):
        with self.session() as session:
            self.start_service(session)
            program = q.start(session, ["orvalis://room/abc-123"])
            q.wait_shown(session, program)
            loaded = wait_until(lambda: reports("page-loaded"), q.STARTUP, "the room page loads")
            self.assertEqual(loaded[0]["path"], "/room/abc-123", events("request"))
            self.assertEqual(loaded[0]["room"], "abc-123")

    def test_link_handed_over_reaches_the_running_web_application(self):
        with self.session() as session:
            self.start_service(session)
            program = q.start(session)
            q.wait_shown(session, program)
            wait_until(lambda: reports("page-loaded"), q.STARTUP, "the web application loads")
            pages_before = len([e for e in events("request") if e["path"] in ("/", "/room/abc-123")])

            status, _ = q.launch_again(session, ["orvalis://room/abc-123"])
            self.assertEqual(status, 0)
            hook = wait_until(lambda: [r for r in reports("hook") if r.get("hook") == "OrvalisDesktop.abrirLink"],
                              q.REACTION, "the page's abrirLink hook is called")
            self.assertEqual(hook[0]["args"], ["/room/abc-123"])
            pages_after = len([e for e in events("request") if e["path"] in ("/", "/room/abc-123")])
            self.assertEqual(pages_after, pages_before, "the program must not navigate for a delivered link")
