"""Loopback web servers that stand in for the service in end-to-end tests.

Each serves a few pages and records what the pages report back through
POST /report, so a test observes the page from outside. They bind every
address of the test's own network namespace (only loopback exists there)."""

import http.client
import http.server
import json
import os
import select
import socket
import sys
import threading
import urllib.parse

from harness import WaitTimeout, wait_until


# The page's side of the step protocol, for a page served by a PageServer:
# reportWith(fields) makes report(kind, data), which posts one report (with
# fields() added), and runSteps(steps, report) asks GET /next for steps and
# reports each step's answer under the step's name.
#
# A request the page has started can be dropped on the way: a navigation of
# the document (one that becomes a download or fails included) cancels the
# document's pending requests. So a report is posted again until the server
# has it (the same id each time, so the server keeps it once), and a step
# stays the server's to hand out until the page asks for the one after it:
# the page says which it last took, kept in its tab's session storage,
# which the documents of one origin share, since a step may take the page
# to another document that must not run it again.
STEP_RUNTIME = """
function reportWith(fields) {
  return async function report(kind, data) {
    const body = JSON.stringify(Object.assign({kind}, fields(), data));
    const id = Date.now().toString(36) + Math.random().toString(36).slice(2);
    for (let tries = 1; ; tries++) {
      try {
        if ((await fetch('/report?id=' + id, {method: 'POST', body})).ok) return;
      } catch (e) {
        if (tries >= 200) throw e;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
}
const takenSteps = {
  memory: '',
  get() { try { return sessionStorage.getItem('quadrel-step-taken') || ''; } catch (e) { return this.memory; } },
  set(id) { this.memory = id; try { sessionStorage.setItem('quadrel-step-taken', id); } catch (e) {} },
};
async function runSteps(steps, report) {
  for (;;) {
    try {
      const next = await (await fetch('/next?after=' + encodeURIComponent(takenSteps.get()))).json();
      if (next.step) {
        takenSteps.set(next.id);
        await report(next.step, await steps[next.step](next.args));
        continue;
      }
    } catch (e) {
      // Dropped on the way (see above), or the server is away for a while:
      // the page asks again.
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
"""


def steps_page(steps, preamble=""):
    """A page that runs the steps the test hands out (PageServer.step) and reports each answer.

    steps: the body of a JavaScript object mapping a step's name to a function
    of the step's arguments; attempt(command, args) calls a host command and
    gives {ok, value} or {ok: false, reason}. preamble: script run first.
    """
    return """<!doctype html><meta charset="utf-8"><script>
%s
const report = reportWith(() => ({}));
async function attempt(command, args) {
  try { return {ok: true, value: await window.QuadrelHost.invoke(command, args)}; }
  catch (reason) { return {ok: false, reason: String(reason)}; }
}
%s
const steps = {%s};
runSteps(steps, report);
</script>""" % (STEP_RUNTIME, preamble, steps)


class _Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        # Dual stack, so "localhost" works whichever address the engine tries first.
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()

    def handle_error(self, request, client_address):
        # A page that navigates away drops its pending requests; that is no
        # fault of the server, and the test observes the page by its reports.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


class PageServer:
    """Serves pages = {path: html or (html, {header: value or [values]})}; "/api/version" answers
    health_status. The headers of every request are kept too (request_headers).

    files = {path: (headers, body bytes)} for other answers (an attachment);
    redirects = {path: location} answer 302.
    hang_once = {path, ...}: the first GET of such a path gets no answer at all,
    as from a service that accepted the connection and stalled; the server
    holds it until the client gives it up (given_up counts those).

    With upstream ("host:port"), every other request goes on to that server
    (the reference service) as it came, so the pages can stand beside the
    real service on one origin. With cookie, a page requested without any
    Cookie header is answered with that Set-Cookie header, as a service logs
    a user in; page_requests keeps (path, Cookie header) of every page served.

    GET /next and POST /report are the step protocol (STEP_RUNTIME): steps
    are handed out until the page asks past them, and a report that came
    again under the same id is kept once.

    Set at any time: hold_next = seconds the next GET /next is held before it
    is answered, unless the page gives it up first (held and next_given_up
    count those), so that a test can act while the page's question is on its
    way; outage = a status every GET is answered with, in a bare
    text body, as from a server in trouble; captive = a location every GET
    is redirected to, as by a captive portal. GET /next is spared by both.
    """

    def __init__(self, port, pages, health_status=200, upstream=None, cookie=None, files=None, redirects=None,
                 hang_once=None):
        self.pages = dict(pages)
        self.hang_once = set(hang_once or ())
        self.given_up = 0
        self.hold_next = None
        self.held = 0
        self.next_given_up = 0
        self.files = dict(files or {})
        self.redirects = dict(redirects or {})
        self.health_status = health_status
        self.outage = None
        self.captive = None
        self.upstream = upstream
        self.cookie = cookie
        self.port = port
        self.reports = []
        self.requests = []
        self.request_headers = []  # (path, email.message.Message), in order of arrival
        self.page_requests = []
        # (id, name, args) not yet passed by the page that polls GET /next;
        # an id is this server's epoch and the step's number, so a page that
        # took steps of an earlier server on the same origin starts afresh.
        self.steps = []
        self._epoch = os.urandom(4).hex()
        self._numbered = 0
        self._report_ids = set()
        self._lock = threading.Lock()
        self._server = None
        self.start()

    def _handler(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=None):
                self.send_response(status)
                for name, values in (headers or {}).items():
                    for value in ([values] if isinstance(values, str) else values):
                        self.send_header(name, value)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path, _, query = self.path.partition("?")
                with owner._lock:
                    owner.requests.append(path)
                    owner.request_headers.append((path, self.headers))
                with owner._lock:
                    hang = path in owner.hang_once
                    owner.hang_once.discard(path)
                # The step runner's own questions pass, so a test can still
                # tell the page what to do.
                if owner.captive and path != "/next":
                    self._send(302, headers={"Location": owner.captive})
                    return
                if owner.outage and path != "/next":
                    status = owner.outage
                    self._send(status, f"{status} Service Unavailable".encode(), "text/plain")
                    return
                if hang:
                    # A GET has no body: the next read ends only when the
                    # client closes its side.
                    self.rfile.read(1)
                    with owner._lock:
                        owner.given_up += 1
                    self.close_connection = True
                    return
                if path == "/next":
                    with owner._lock:
                        hold, owner.hold_next = owner.hold_next, None
                        owner.held += bool(hold)
                    if hold and self._given_up_within(hold):
                        with owner._lock:
                            owner.next_given_up += 1
                        self.close_connection = True
                        return
                    after = urllib.parse.parse_qs(query).get("after", [""])[0]
                    with owner._lock:
                        owner._passed(after)
                        step_id, step, args = owner.steps[0] if owner.steps else (None, None, None)
                    self._send(200, json.dumps({"id": step_id, "step": step, "args": args}).encode(),
                               "application/json")
                elif path in owner.pages:
                    cookie = self.headers.get("Cookie")
                    with owner._lock:
                        owner.page_requests.append((path, cookie))
                    page = owner.pages[path]
                    html, headers = page if isinstance(page, tuple) else (page, None)
                    headers = dict(headers or {})
                    if owner.cookie and not cookie:
                        headers["Set-Cookie"] = owner.cookie
                    self._send(200, html.encode(), headers=headers)
                elif path in owner.files:
                    headers, body = owner.files[path]
                    others = {k: v for k, v in headers.items() if k.lower() != "content-type"}
                    self._send(200, body, headers.get("Content-Type", "application/octet-stream"), others)
                elif path in owner.redirects:
                    self._send(302, headers={"Location": owner.redirects[path]})
                elif owner.upstream:
                    self._forward(b"")
                elif path == "/api/version":
                    self._send(owner.health_status, b'{"version":"test"}', "application/json")
                else:
                    self._send(404, b"not found")

            def _given_up_within(self, seconds):
                """Whether the client closes its side within seconds (a GET has no body to read)."""
                readable, _, _ = select.select([self.connection], [], [], seconds)
                try:
                    return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
                except ConnectionError:
                    return True

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                path, _, query = self.path.partition("?")
                if path in owner.redirects:
                    with owner._lock:
                        owner.requests.append(path)
                    self._send(302, headers={"Location": owner.redirects[path]})
                    return
                if path == "/report":
                    # A report posted again (its first answer was dropped) is kept once.
                    report_id = urllib.parse.parse_qs(query).get("id", [None])[0]
                    with owner._lock:
                        if report_id is None or report_id not in owner._report_ids:
                            owner._report_ids.add(report_id)
                            owner.reports.append(json.loads(body))
                    self._send(204)
                elif owner.upstream:
                    self._forward(body)
                else:
                    self._send(204)

            def _forward(self, body):
                upstream = http.client.HTTPConnection(owner.upstream, timeout=60)
                try:
                    headers = {k: v for k, v in self.headers.items() if k.lower() not in ("connection", "keep-alive")}
                    upstream.request(self.command, self.path, body=body or None, headers=headers)
                    answer = upstream.getresponse()
                    payload = answer.read()
                except (OSError, http.client.HTTPException):
                    # The service behind is gone: to the program it is a
                    # service whose gateway fails, as a real one would.
                    self._send(502, b"upstream gone", "text/plain")
                    return
                finally:
                    upstream.close()
                self.send_response(answer.status)
                for name, value in answer.getheaders():
                    if name.lower() not in ("connection", "keep-alive", "transfer-encoding", "content-length"):
                        self.send_header(name, value)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

        return Handler

    def start(self):
        """Listen (again, after stop) on the port; what the server recorded is kept.
        Port 0 takes a free one, kept for a later start."""
        if self._server:
            return
        self._server = _Server(("::", self.port), self._handler())
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        """Stop listening: connections are refused until start(), as with a service that went away."""
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def report(self, kind, timeout):
        """The first report whose "kind" is kind, waiting for it."""
        def find():
            with self._lock:
                return next((r for r in self.reports if r.get("kind") == kind), None)
        try:
            return wait_until(find, timeout, f"the page reports {kind!r}")
        except AssertionError as missing:
            # What the page did meanwhile tells a page that never ran from
            # one that stopped asking or whose answers went astray.
            with self._lock:
                asked = self.requests[-12:]
                told = [r.get("kind") for r in self.reports[-12:]]
                waiting = [name for _, name, _ in self.steps]
            raise WaitTimeout(f"{missing}; of {len(self.requests)} requests the last were {asked}, the "
                                 f"reports {told}, the steps not yet passed {waiting}") from None

    def reports_so_far(self):
        with self._lock:
            return list(self.reports)

    def step(self, name, timeout, args=None):
        """Hands the page a step (with args for it, if any) and waits for its report of the same name."""
        self.start_step(name, args)
        return self.report(name, timeout)

    def start_step(self, name, args=None):
        """Hands the page a step without waiting: for a step that needs the test's help to finish."""
        with self._lock:
            self.reports = [r for r in self.reports if r.get("kind") != name]
            self._numbered += 1
            self.steps.append((f"{self._epoch}.{self._numbered}", name, args))

    def _passed(self, after):
        """Drops the steps up to the one the page says it took last (under the lock)."""
        epoch, _, number = after.partition(".")
        if epoch == self._epoch and number.isdigit():
            self.steps = [s for s in self.steps if int(s[0].partition(".")[2]) > int(number)]

    def close(self):
        self.stop()
