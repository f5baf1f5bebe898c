#!/usr/bin/python3
"""Launch → web application painted, memory after the paint, and idle wake-ups.

Contenders, interleaved round by round after one warm-up round:
  quadrel-fresh-home        the host from the benchmark build, with its real
                            update check, probe and boot page against the
                            loopback service, on new, empty home folders
  quadrel-kept-home         the same, on home folders kept between its rounds
                            (made in the warm-up: web data, link registration
                            and desktop entry already written), as users start it
  floor                     bare_window.c: a GTK window and one WebKitWebView,
                            the engine's default renderer, fresh home
  floor-host-renderer-fresh-home, floor-host-renderer-kept-home
                            the same floor with the renderer environment the
                            host chose for itself in this very run
  chromium-app-fresh-profile  Debian's chromium --app=URL on a new profile
  chromium-app-kept-profile   the same on a profile kept between its rounds,
                            which is how users start it every day

Fresh contenders get new HOME and XDG folders at every launch; kept ones the
same folders at every launch. All run on one private X server and session bus
(the e2e harness), and everything a launch started is stopped by PID.
The loopback service on 127.0.0.1:47801 serves the health request, a manifest
offering nothing newer and the web application page, which reports its first
paint after two animation frames; the service notes when each request arrives.

Usage: launch.py --build-dir build-bench --rounds 5 --out launch.json
"""

import argparse
import base64
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from harness.processes import descendants, my_children, reap, stop_refs  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.waiting import WaitTimeout, wait_until  # noqa: E402

PORT = 47801
ORIGIN = f"http://127.0.0.1:{PORT}"
# The host opens the origin itself once the probe succeeds (no pending room).
APP_URL = ORIGIN + "/"
APP_ID = "com.orvalis.quadrel"
# The host's default window size, for the floors and Chromium alike.
WINDOW_SIZE = (1400, 900)

PAINT_TIMEOUT = 60        # seconds from exec to the paint report
SETTLE_AFTER_PAINT = 2.0  # memory is read this long after the paint
MIB = 1024 * 1024

CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--no-sandbox", "--disable-gpu", "--disable-quic"]

# The web application: small, static, and idle once painted. Two animation
# frames after the script runs, the first frame is on screen; the report goes
# out with keepalive so a page that moves on cannot swallow it.
PAGE = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Quadrel</title>
<style>html,body{margin:0;height:100%;background:#060708;color:#e8e9ec;font:14px/1.5 sans-serif}
main{padding:32px}h1{font-size:20px;margin:0 0 12px}</style></head>
<body><main><h1>Aplicação web</h1><p>Página do serviço de benchmark.</p></main>
<script>
requestAnimationFrame(() => requestAnimationFrame(() => {
  fetch("/painted", {method: "POST", body: String(performance.now()), keepalive: true});
}));
</script></body></html>
""".encode("utf-8")


class ContenderFailed(Exception):
    pass


# -- the loopback service ----------------------------------------------------

class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A contender stopped after its paint resets its open connections:
        # expected at every launch, and no failure of the measure.
        pass


class Service:
    """The stand-in for the web application's service, with a log of arrivals (monotonic seconds)."""

    def __init__(self, manifest):
        self.manifest = manifest
        self.lock = threading.Lock()
        self.events = []  # (monotonic time, method, path)
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status, body=b"", kind="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def _note(self):
                with service.lock:
                    service.events.append((time.monotonic(), self.command, self.path))

            def do_GET(self):
                self._note()
                if self.path == "/api/version":
                    self._answer(200, b'{"version":"bench"}', "application/json")
                elif self.path == "/desktop/latest.json":
                    self._answer(200, service.manifest, "application/json")
                elif self.path == "/":
                    self._answer(200, PAGE, "text/html; charset=utf-8")
                else:
                    self._answer(404)

            def do_POST(self):
                self._note()
                length = int(self.headers.get("Content-Length") or 0)
                self.rfile.read(min(length, 4096))
                self._answer(204 if self.path == "/painted" else 404)

        try:
            self.server = QuietServer(("127.0.0.1", PORT), Handler)
        except OSError as problem:
            raise SystemExit(f"the benchmark service cannot listen on 127.0.0.1:{PORT} "
                             f"(the host's built-in origin): {problem}") from None
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def since(self, t0):
        with self.lock:
            return [e for e in self.events if e[0] >= t0]

    def first(self, t0, method, path):
        for at, m, p in self.since(t0):
            if m == method and p == path:
                return at
        return None

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def nothing_newer_manifest(build_dir, work):
    """A manifest signed like a real release, for a version below the host's: the check finds nothing."""
    key = os.path.join(build_dir, "update-key", "minisign.key")
    if not os.path.isfile(key):
        raise SystemExit(f"{key} is missing: build the host with bench/build.sh first")
    package = os.path.join(work, "package")
    with open(os.path.join(build_dir, "update-key", "minisign.pub"), "rb") as f:
        public = base64.b64encode(f.read())
    with open(package, "wb") as f:
        # The release tool checks the version the file says it was built as
        # and the update key it carries, as the host's own executable does.
        f.write(b"not an update\n\0orvalis-quadrel-version:0.0.1\0orvalis-quadrel-update-key:" + public + b"\0")
    out = os.path.join(work, "updates")
    subprocess.run([sys.executable, os.path.join(REPO, "tools", "release", "make-release.py"),
                    "--executable", package, "--version", "0.0.1", "--secret-key", key,
                    "--output", out, "--base-url", ORIGIN + "/desktop/packages"],
                   check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(out, "latest.json"), "rb") as f:
        return f.read()


# -- the process tree: memory and wake-ups ------------------------------------

def tree(pid):
    return [pid] + [ref.pid for ref in descendants(pid)]


def escaped(program, before):
    """Processes of this launch that left its tree: orphans re-parented to this
    suite (a subreaper), such as Chromium's crash handler after its double fork."""
    found = []
    for ref in my_children():
        if ref.pid not in before and ref.pid != program.pid and ref.alive():
            found.append(ref)
            found.extend(descendants(ref.pid))
    return found


def whole_tree(program, before):
    return tree(program.pid) + [ref.pid for ref in escaped(program, before)]


def memory_of(pids):
    """(PSS, USS) in MiB summed over the processes, from smaps_rollup."""
    pss = uss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    name, _, rest = line.partition(":")
                    if name == "Pss":
                        pss += int(rest.split()[0])
                    elif name in ("Private_Clean", "Private_Dirty"):
                        uss += int(rest.split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return pss / 1024, uss / 1024


def context_switches(pids):
    """{(pid, tid): (process name, thread name, voluntary + nonvoluntary switches)} for every thread."""
    found = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                process_name = f.read().strip()
            tids = os.listdir(f"/proc/{pid}/task")
        except (FileNotFoundError, ProcessLookupError):
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    name, total = "", 0
                    for line in f:
                        if line.startswith("Name:"):
                            name = line.split(":", 1)[1].strip()
                        elif line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            total += int(line.split()[1])
                found[(pid, tid)] = (process_name, name, total)
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found


def wakeups(before, after, which=lambda key, process_name, thread_name: True):
    # A thread born inside the window counts from zero; one that ended is lost
    # with its last figures, which only ever makes the count smaller.
    return sum(n - before.get(key, (0, 0, 0))[2] for key, (p, t, n) in after.items() if which(key, p, t))


def wakeups_by_thread(before, after):
    """{"process/thread": switches} summed over the threads of each name."""
    found = {}
    for key, (p, t, n) in after.items():
        found[f"{p}/{t}"] = found.get(f"{p}/{t}", 0) + n - before.get(key, (0, 0, 0))[2]
    return found


def helper_starts(pid):
    """{"start COMM": ms after pid started} for the first helper of each name (10 ms ticks)."""
    ticks = os.sysconf("SC_CLK_TCK")

    def start_of(p):
        with open(f"/proc/{p}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])

    try:
        root = start_of(pid)
    except FileNotFoundError:
        return {}
    found = {}
    for ref in descendants(pid):
        try:
            with open(f"/proc/{ref.pid}/comm") as f:
                comm = f.read().strip()
            at = (start_of(ref.pid) - root) * 1000 / ticks
        except (FileNotFoundError, ProcessLookupError):
            continue
        found[f"start {comm}"] = min(at, found.get(f"start {comm}", at))
    return found


def engine_environment(pid):
    """The WEBKIT_ variables a running engine helper process of pid got from its parent."""
    for ref in descendants(pid):
        try:
            with open(f"/proc/{ref.pid}/environ", "rb") as f:
                entries = f.read().split(b"\0")
            with open(f"/proc/{ref.pid}/comm") as f:
                comm = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if comm.startswith("WebKit"):
            return dict(e.decode().split("=", 1) for e in entries
                        if e.startswith(b"WEBKIT_") and b"=" in e)
    return None


# -- contenders ---------------------------------------------------------------

class Contender:
    def __init__(self, name, argv, env=None, app_id=None, kept=False, host_renderer=False, host=False):
        self.name = name
        self.argv = argv
        self.env = env or {}
        self.app_id = app_id     # a bus name the program owns while it runs
        self.kept = kept         # the same home folders at every launch
        self.home = None         # those folders' root, once the first launch made them
        self.host_renderer = host_renderer  # started with the engine environment the host chose
        self.host = host         # the host itself: its engine environment is read
        self.error = None


HOME_FOLDERS = (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"))


def fresh_homes(root):
    """HOME and the XDG folders of one launch, all new and empty."""
    homes = {}
    for variable, name in HOME_FOLDERS:
        path = os.path.join(root, name)
        os.makedirs(path, 0o700)
        homes[variable] = path
    return homes


def launch_once(session, service, contender, scratch, idle_seconds):
    """One launch: (launch ms, PSS MiB, USS MiB, idle figures or None, service timeline)."""
    if contender.kept and contender.home:
        root = contender.home
        env = {variable: os.path.join(root, name) for variable, name in HOME_FOLDERS}
    else:
        root = tempfile.mkdtemp(prefix=f"{contender.name}-", dir=scratch)
        env = fresh_homes(root)
        if contender.kept:
            contender.home = root
    env.update(contender.env)
    argv = [a.replace("{profile}", os.path.join(root, "profile")) for a in contender.argv]
    if contender.app_id:
        # A copy still on the bus would take this launch as its second instance.
        wait_until(lambda: session.bus.owner_pid(contender.app_id) is None, 10,
                   f"{contender.app_id} is free on the session bus")
    before = {ref.pid for ref in my_children()}
    t0 = time.monotonic()
    program = session.launch(argv[0], argv[1:], extra_env=env)
    try:
        def painted():
            if not program.running():
                raise ContenderFailed(f"{contender.name} ended with status {program.returncode} "
                                      f"before the paint:\n{program.stderr()[-2000:]}")
            return service.first(t0, "POST", "/painted")
        try:
            at = wait_until(painted, PAINT_TIMEOUT, f"{contender.name} reported its first paint")
        except WaitTimeout as timeout:
            raise ContenderFailed(f"{timeout}\n{program.stderr()[-2000:]}") from None
        launch_ms = (at - t0) * 1000
        timeline = {f"{m} {p}": round((a - t0) * 1000, 1) for a, m, p in reversed(service.since(t0))}
        timeline.update(helper_starts(program.pid))

        time.sleep(max(0.0, at + SETTLE_AFTER_PAINT - time.monotonic()))
        pss, uss = memory_of(whole_tree(program, before))
        engine_env = engine_environment(program.pid) if contender.host else None

        idle = None
        if idle_seconds:
            tree_before = context_switches(whole_tree(program, before))
            time.sleep(idle_seconds)
            if not program.running():
                raise ContenderFailed(f"{contender.name} ended while idle:\n{program.stderr()[-2000:]}")
            per_minute = 60.0 / idle_seconds
            tree_after = context_switches(whole_tree(program, before))
            # The program's own threads carry its name; the engine and GLib
            # name theirs (PressureMonitor, gdbus, …), so the toolkit's share
            # can be told apart.
            idle = {
                "idle wake-ups per minute":
                    wakeups(tree_before, tree_after, lambda key, p, t: key[0] == program.pid),
                "idle wake-ups per minute, threads named after the program":
                    wakeups(tree_before, tree_after, lambda key, p, t: key[0] == program.pid and t == p),
                "idle wake-ups per minute, process tree": wakeups(tree_before, tree_after),
            }
            idle = {k: v * per_minute for k, v in idle.items()}
            idle["by thread"] = {k: v * per_minute
                                 for k, v in wakeups_by_thread(tree_before, tree_after).items() if v}
        return launch_ms, pss, uss, idle, timeline, engine_env
    finally:
        strays = escaped(program, before)
        survivors = program.stop() + stop_refs(strays)
        reap(my_children())
        session.programs.remove(program)
        if not contender.kept:
            shutil.rmtree(root, ignore_errors=True)
        if survivors:
            raise RuntimeError(f"processes of {contender.name} survived SIGKILL: {survivors}")


def build_floor(build_dir):
    """Compile bare_window.c into the build folder (again only when the source is newer)."""
    source = os.path.join(REPO, "bench", "floor", "bare_window.c")
    target = os.path.join(build_dir, "bench", "bare_window")
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source):
        return target
    os.makedirs(os.path.dirname(target), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True, timeout=60).stdout.split()
    subprocess.run(["cc", "-O2", "-o", target, source, *flags], check=True, timeout=300)
    return target


# -- the run ------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--rounds", type=int, default=5, help="measured rounds after the warm-up")
    parser.add_argument("--out", required=True)
    parser.add_argument("--idle-seconds", type=float, default=60,
                        help="length of the idle window (0: no idle measure)")
    parser.add_argument("--idle-rounds", type=int, default=3,
                        help="how many of the measured rounds also take the idle window")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--contenders",
                        help="comma-separated subset, e.g. quadrel-kept-home,floor-host-renderer-kept-home")
    parser.add_argument("--earlier-build",
                        help="a build of another revision (bench/build.sh in its own checkout), measured in the "
                             "same rounds as quadrel-earlier-fresh-home and quadrel-earlier-kept-home: before "
                             "and after a change, on the same machine at the same moment")
    args = parser.parse_args(argv)

    build_dir = os.path.abspath(args.build_dir)
    host = os.path.join(build_dir, "host", "orvalis-quadrel")
    floor = build_floor(build_dir)

    # Idle is measured on the host and on the floor it is built on, in the
    # state users leave them in: homes that were used before.
    idle_contenders = {"quadrel-kept-home", "floor-host-renderer-kept-home"}
    chromium = [args.chromium, f"--app={APP_URL}", "--user-data-dir={profile}",
                f"--window-size={WINDOW_SIZE[0]},{WINDOW_SIZE[1]}", *CHROMIUM_FLAGS]
    contenders = [
        Contender("quadrel-fresh-home", [host], app_id=APP_ID, host=True),
        Contender("quadrel-kept-home", [host], app_id=APP_ID, host=True, kept=True),
        Contender("floor", [floor, APP_URL]),
        Contender("floor-host-renderer-fresh-home", [floor, APP_URL], host_renderer=True),
        Contender("floor-host-renderer-kept-home", [floor, APP_URL], host_renderer=True, kept=True),
        Contender("chromium-app-fresh-profile", chromium),
        Contender("chromium-app-kept-profile", chromium, kept=True),
    ]
    if args.earlier_build:
        earlier = os.path.join(os.path.abspath(args.earlier_build), "host", "orvalis-quadrel")
        if not os.access(earlier, os.X_OK):
            raise SystemExit(f"{earlier} is missing: run bench/build.sh in that checkout first")
        # One manifest is served to both: signed with another key, the
        # earlier build's update check would fail faster than a real one.
        keys = [os.path.join(b, "update-key", "minisign.pub") for b in (build_dir, args.earlier_build)]
        if any(not os.path.isfile(k) for k in keys) or len({open(k).read() for k in keys}) != 1:
            raise SystemExit(f"{args.earlier_build} must be built with this build's update key: copy "
                             f"{os.path.dirname(keys[0])} into it, then run bench/build.sh there again")
        contenders[2:2] = [Contender("quadrel-earlier-fresh-home", [earlier], app_id=APP_ID),
                           Contender("quadrel-earlier-kept-home", [earlier], app_id=APP_ID, kept=True)]
    if args.contenders:
        chosen = args.contenders.split(",")
        unknown = set(chosen) - {c.name for c in contenders}
        if unknown:
            parser.error(f"unknown contenders: {', '.join(sorted(unknown))}")
        contenders = [c for c in contenders if c.name in chosen]
    if any(c.host for c in contenders) and not os.access(host, os.X_OK):
        raise SystemExit(f"{host} is missing: run bench/build.sh first")
    samples = {}   # (measure, contender) -> [values]
    timelines = {c.name: [] for c in contenders}
    threads = {}   # contender -> {"process/thread": [wake-ups per minute, one per idle window]}
    notes = []
    host_renderer = None

    scratch = tempfile.mkdtemp(prefix="quadrel-bench-launch-")
    service = None
    try:
        service = Service(nothing_newer_manifest(build_dir, scratch))
        with Session(name="bench-launch", notifications=False) as session:
            for round_number in range(args.rounds + 1):
                warm_up = round_number == 0
                measured = round_number - 1
                for contender in contenders:
                    if contender.error:
                        continue
                    if contender.host_renderer and host_renderer is None:
                        contender.error = "the host's renderer choice is unknown: the host did not run"
                        continue
                    idle = (0 if warm_up or measured >= args.idle_rounds
                            or contender.name not in idle_contenders else args.idle_seconds)
                    try:
                        launch_ms, pss, uss, idle_figures, timeline, engine_env = launch_once(
                            session, service, contender, scratch, idle)
                    except (ContenderFailed, WaitTimeout, RuntimeError, OSError) as failure:
                        # The contender is dropped; the others go on.
                        contender.error = f"round {round_number}: {failure}"
                        print(f"launch: {contender.name} failed: {failure}", file=sys.stderr)
                        continue
                    if engine_env is not None and host_renderer is None:
                        # The floor gets exactly what the host's engine was started with.
                        host_renderer = engine_env
                        for floor_contender in contenders:
                            if floor_contender.host_renderer:
                                floor_contender.env = dict(engine_env)
                        notes.append("renderer environment the host chose: "
                                     + (" ".join(f"{k}={v}" for k, v in sorted(engine_env.items()))
                                        or "none (engine defaults)"))
                    print(f"launch: round {round_number}{' (warm-up)' if warm_up else ''} "
                          f"{contender.name}: {launch_ms:.0f} ms, PSS {pss:.0f} MiB, USS {uss:.0f} MiB"
                          + (", idle per minute: " + ", ".join(
                              f"{k}: {v:.0f}" for k, v in sorted(idle_figures["by thread"].items()))
                             if idle_figures else ""), file=sys.stderr)
                    if warm_up:
                        continue
                    timelines[contender.name].append(timeline)
                    for measure, value in (("launch to painted", launch_ms),
                                           ("memory PSS after paint", pss),
                                           ("memory USS after paint", uss)):
                        samples.setdefault((measure, contender.name), []).append(value)
                    if idle_figures:
                        for measure, value in idle_figures.items():
                            if measure == "by thread":
                                for thread, n in value.items():
                                    threads.setdefault(contender.name, {}).setdefault(thread, []).append(n)
                            else:
                                samples.setdefault((measure, contender.name), []).append(value)
    finally:
        if service:
            service.close()
        shutil.rmtree(scratch, ignore_errors=True)

    units = {"launch to painted": ("ms", "lower"), "memory PSS after paint": ("MiB", "lower"),
             "memory USS after paint": ("MiB", "lower"), "idle wake-ups per minute": ("1/min", "lower"),
             "idle wake-ups per minute, threads named after the program": ("1/min", "lower"),
             "idle wake-ups per minute, process tree": ("1/min", "lower")}
    measures = [{"measure": m, "contender": c, "unit": units[m][0], "better": units[m][1],
                 "samples": [round(v, 2) for v in values]}
                for (m, c), values in samples.items()]
    # The host adds nothing over the bare engine window with the same
    # renderer, and starts faster and lighter than the browser users would
    # otherwise keep the application in: each on a new home and on a used one.
    goals = []
    for home, chromium_home in (("fresh-home", "fresh-profile"), ("kept-home", "kept-profile")):
        goals += [
            {"measure": "launch to painted", "contender": f"quadrel-{home}",
             "against": f"floor-host-renderer-{home}", "max_ratio": 1.0},
            {"measure": "launch to painted", "contender": f"quadrel-{home}",
             "against": f"chromium-app-{chromium_home}", "max_ratio": 1.0},
            {"measure": "memory PSS after paint", "contender": f"quadrel-{home}",
             "against": f"floor-host-renderer-{home}", "max_ratio": 1.05},
            {"measure": "memory PSS after paint", "contender": f"quadrel-{home}",
             "against": f"chromium-app-{chromium_home}", "max_ratio": 0.65},
        ]
    # None beyond the toolkit's own: the host process wakes no more than the floor.
    goals.append({"measure": "idle wake-ups per minute", "contender": "quadrel-kept-home",
                  "against": "floor-host-renderer-kept-home", "max_ratio": 1.0})
    for contender, runs in timelines.items():
        if runs:
            keys = sorted({k for run in runs for k in run}, key=lambda k: statistics.median(
                [run[k] for run in runs if k in run]))
            notes.append(f"{contender}: timeline, median ms after exec: " + ", ".join(
                f"{k} {statistics.median([run[k] for run in runs if k in run]):.0f}" for k in keys))
    for contender, by_thread in threads.items():
        notes.append(f"{contender}: idle wake-ups per minute by thread, median: " + ", ".join(
            f"{name} {statistics.median(values):.0f}" for name, values in
            sorted(by_thread.items(), key=lambda item: -statistics.median(item[1]))))
    notes.append(f"load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}; "
                 f"{os.cpu_count()} CPUs")
    result = {"suite": "launch", "measures": measures, "goals": goals, "notes": notes,
              "errors": [{"contender": c.name, "error": c.error} for c in contenders if c.error]}
    with open(args.out, "w") as f:
        json.dump(result, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return 1 if result["errors"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
