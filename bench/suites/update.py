#!/usr/bin/env python3
"""Update suite: download and verification of a 64 MiB signed package.

A loopback server (this suite's own, serving from memory) offers a manifest
of a newer version and the package, signed with minisign by a key pair made
for the run. Contenders, interleaved per round after a warm-up round:
- quadrel: the host's update client (bench/programs/update_download.cpp,
  linked with the build's quadrel_core) reads the manifest, then downloads
  the package and checks its signature, as the update task does; the
  download and the check are timed, inside the program.
- curl + minisign: `curl -o` of the same package, then `minisign -V` of the
  file with the same signature, timed from the start of curl to the end of
  minisign (two process starts included, a few ms).

Standalone: /usr/bin/python3 bench/suites/update.py --build-dir build-bench --rounds 5 --out FILE
"""

import base64
import http.server
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
import iobench  # noqa: E402

SIZE = 64 * iobench.MIB
QUADREL = "quadrel"
CURL = "curl + minisign"
MEASURE = "64 MiB package download + verification"
TIMEOUT = 300


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(files):
    """files: {path: bytes}. Binds a free loopback port; returns the server."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            body = files.get(self.path)
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run(command, what):
    done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        iobench.fail(f"{what}: status {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def main():
    args = iobench.arguments(__doc__.splitlines()[0])
    iobench.need_tools("curl", "minisign", "c++", "pkg-config")
    program = iobench.compile_core_program(
        args.build_dir, os.path.join(iobench.REPO, "bench", "programs", "update_download.cpp"), "update_download")

    work = tempfile.mkdtemp(prefix="update-", dir=args.build_dir)
    server = None
    try:
        public, secret = os.path.join(work, "minisign.pub"), os.path.join(work, "minisign.key")
        run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], "minisign -G")
        package = os.path.join(work, "package")
        with open(package, "wb") as out:
            out.write(secrets.token_bytes(SIZE))
        run(["minisign", "-S", "-s", secret, "-m", package, "-t", "bench package"], "minisign -S")
        signature = package + ".minisig"
        with open(package, "rb") as f:
            package_bytes = f.read()
        with open(signature, "rb") as f:
            signature_base64 = base64.b64encode(f.read()).decode()

        files = {"/desktop/package": package_bytes}
        server = serve(files)
        origin = f"http://127.0.0.1:{server.server_address[1]}"
        files["/desktop/latest.json"] = json.dumps({
            "version": "99.0.0", "notes": "", "pub_date": "2026-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": origin + "/desktop/package", "signature": signature_base64}},
        }).encode()
        downloaded = os.path.join(work, "downloaded")

        def measure_round(contender, number):
            if contender == QUADREL:
                wall, _cpu, size = run([program, origin + "/desktop/latest.json", public], "update_download").split()
                if int(size) != SIZE:
                    iobench.fail(f"the update client got {size} bytes of {SIZE}")
                return {MEASURE: float(wall)}
            if os.path.exists(downloaded):
                os.unlink(downloaded)
            started = time.monotonic()
            run(["curl", "-sSf", "-o", downloaded, origin + "/desktop/package"], "curl")
            run(["minisign", "-V", "-q", "-m", downloaded, "-x", signature, "-p", public], "minisign -V")
            return {MEASURE: time.monotonic() - started}

        samples = iobench.interleave([QUADREL, CURL], args.rounds, measure_round)
        curl_version = run(["curl", "--version"], "curl --version").splitlines()[0]
    finally:
        if server:
            server.shutdown()
            server.server_close()
        shutil.rmtree(work, ignore_errors=True)

    measures = [(m, c, "s", "lower", s) for (m, c), s in sorted(samples.items())]
    goals = [{"measure": MEASURE, "contender": QUADREL, "against": CURL, "max_ratio": 1.25}]
    notes = [
        "Both fetch the same 64 MiB from one loopback server (Python, answering from memory) and check the "
        "same minisign signature (prehashed); the host's client keeps the package in memory, curl writes it "
        f"to a file below {args.build_dir} that minisign then reads back.",
        f"Wall-clock seconds. {curl_version}.",
    ]
    iobench.write_result("update", measures, goals, notes, args.out)


if __name__ == "__main__":
    main()
