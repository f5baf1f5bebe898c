"""Loopback web servers that stand in for the service in end-to-end tests.

Each serves a few pages and records what the pages report back through
POST /report, so a test observes the page from outside. They bind every
address of the test's own network namespace (only loopback exists there)."""

import http.server
import json
import socket
import threading

from harness import wait_until


class _Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        # Dual stack, so "localhost" works whichever address the engine tries first.
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


class PageServer:
    """Serves pages = {path: html}; "/api/version" answers health_status."""

    def __init__(self, port, pages, health_status=200):
        self.pages = dict(pages)
        self.health_status = health_status
        self.reports = []
        self.requests = []
        self.steps = []  # handed one by one to a page that polls GET /next
        self._lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/html; charset=utf-8"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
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
                        step = owner.steps.pop(0) if owner.steps else None
                    self._send(200, json.dumps({"step": step}).encode(), "application/json")
                elif path == "/api/version":
                    self._send(owner.health_status, b'{"version":"test"}', "application/json")
                elif path in owner.pages:
                    self._send(200, owner.pages[path].encode())
                else:
                    self._send(404, b"not found")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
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

    def step(self, name, timeout):
        """Hands the page a step and waits for its report of the same name."""
        with self._lock:
            self.steps.append(name)
        return self.report(name, timeout)

    def close(self):
        self._server.shutdown()
        self._server.server_close()
