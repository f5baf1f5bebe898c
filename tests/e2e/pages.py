"""Loopback web servers that stand in for the service in end-to-end tests.

Each serves a few pages and records what the pages report back through
POST /report, so a test observes the page from outside. They bind every
address of the test's own network namespace (only loopback exists there)."""

import http.server
import json
import socket
import sys
import threading

from harness import wait_until


def steps_page(steps, preamble=""):
    """A page that runs the steps the test hands out (PageServer.step) and reports each answer.

    steps: the body of a JavaScript object mapping a step's name to a function
    of the step's arguments; attempt(command, args) calls a host command and
    gives {ok, value} or {ok: false, reason}. preamble: script run first.
    """
    return """<!doctype html><meta charset="utf-8"><script>
async function report(kind, data) {
  await fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({kind}, data))});
}
async function attempt(command, args) {
  try { return {ok: true, value: await window.QuadrelHost.invoke(command, args)}; }
  catch (reason) { return {ok: false, reason: String(reason)}; }
}
%s
const steps = {%s};
(async function run() {
  for (;;) {
    try {
      const next = await (await fetch('/next')).json();
      if (next.step) {
        await report(next.step, await steps[next.step](next.args));
        continue;
      }
    } catch (e) {
      // A request the engine dropped (a navigation that became a download
      // stops the document's loads): the page goes on asking.
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
})();
</script>""" % (preamble, steps)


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
    """Serves pages = {path: html}; "/api/version" answers health_status.

    files = {path: (headers, body bytes)} for other answers (an attachment);
    redirects = {path: location} answer 302."""

    def __init__(self, port, pages, health_status=200, files=None, redirects=None):
        self.pages = dict(pages)
        self.files = dict(files or {})
        self.redirects = dict(redirects or {})
        self.health_status = health_status
        self.reports = []
        self.requests = []
        self.steps = []  # (name, args) handed one by one to a page that polls GET /next
        self._lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                with owner._lock:
                    owner.requests.append(path)
                if path == "/next":
                    with owner._lock:
                        step, args = owner.steps.pop(0) if owner.steps else (None, None)
                    self._send(200, json.dumps({"step": step, "args": args}).encode(), "application/json")
                elif path == "/api/version":
                    self._send(owner.health_status, b'{"version":"test"}', "application/json")
                elif path in owner.pages:
                    self._send(200, owner.pages[path].encode())
                elif path in owner.files:
                    headers, body = owner.files[path]
                    self._send(200, body, headers.get("Content-Type", "application/octet-stream"), headers)
                elif path in owner.redirects:
                    self._send(302, headers={"Location": owner.redirects[path]})
                else:
                    self._send(404, b"not found")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                path = self.path.split("?", 1)[0]
                if path in owner.redirects:
                    with owner._lock:
                        owner.requests.append(path)
                    self._send(302, headers={"Location": owner.redirects[path]})
                    return
                if self.path == "/report":
                    with owner._lock:
                        owner.reports.append(json.loads(body))
                self._send(204)

        self._server = _Server(("::", port), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def report(self, kind, timeout):
        """The first report whose "kind" is kind, waiting for it."""
        def find():
            with self._lock:
                return next((r for r in self.reports if r.get("kind") == kind), None)
        return wait_until(find, timeout, f"the page reports {kind!r}")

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
            self.steps.append((name, args))

    def close(self):
        self._server.shutdown()
        self._server.server_close()
