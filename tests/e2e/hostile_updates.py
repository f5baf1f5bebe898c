"""A loopback update peer that misbehaves, for the tests of what the program
takes from one: packages that never end, that trickle, or that are
somewhere else. It runs in the test's own process (and network namespace)
and counts what it sent, so a test sees how far the program read.
"""

import http.server
import threading

BLOCK = 64 * 1024


class HostileUpdates:
    """Answers GETs by path: endless(), trickle() or redirect()."""

    def __init__(self):
        self._routes = {}
        self._sent = {}
        self._requests = {}
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            # HTTP/1.0: a body without a length ends when the connection does.
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                with peer._lock:
                    peer._requests[self.path] = peer._requests.get(self.path, 0) + 1
                route = peer._routes.get(self.path)
                if route is None:
                    self.send_error(404)
                    return
                try:
                    route(self)
                except OSError:
                    pass  # the program hung up, which is what the tests wait for

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self._server.server_address[1]}{path}"

    def requests(self, path):
        with self._lock:
            return self._requests.get(path, 0)

    def sent(self, path):
        with self._lock:
            return self._sent.get(path, 0)

    def _count(self, path, n):
        with self._lock:
            self._sent[path] = self._sent.get(path, 0) + n

    def endless(self, path):
        """200 with no Content-Length, and a body that never ends."""
        def answer(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "application/octet-stream")
            handler.end_headers()
            block = b"\x7f" * BLOCK
            while not self._stopping.is_set():
                handler.wfile.write(block)
                self._count(path, len(block))
        self._routes[path] = answer

    def trickle(self, path, size, per_second=2048):
        """200 declaring size bytes, sent per_second bytes a second: never
        stalled, far too slow to end soon."""
        def answer(handler):
            handler.send_response(200)
            handler.send_header("Content-Type", "application/octet-stream")
            handler.send_header("Content-Length", str(size))
            handler.end_headers()
            left = size
            while left > 0 and not self._stopping.is_set():
                piece = min(per_second, left)
                handler.wfile.write(b"\0" * piece)
                handler.wfile.flush()
                self._count(path, piece)
                left -= piece
                self._stopping.wait(1.0)
        self._routes[path] = answer

    def redirect(self, path, location):
        def answer(handler):
            handler.send_response(302)
            handler.send_header("Location", location)
            handler.send_header("Content-Length", "0")
            handler.end_headers()
        self._routes[path] = answer

    def close(self):
        self._stopping.set()
        self._server.shutdown()
        self._server.server_close()
