"""A day in the life: the real program lived with the way a user lives with it.

One desktop (window manager, tray, private bus, notification server), the
reference service behind the service origin, and the program installed in a
folder of its own, through a compressed day: started at login and updated at
once, opened from the tray, a few hundred page calls of every command between
closes to the tray and reopenings, a room link from outside, misbehaving
peers, a quit and a start again with the same home. The steps share one
program run where they can and run in order (their names are numbered).

After every step the invariants are checked, and a failure names the step,
the invariant and the figures: the program's own memory stays within a bound
of what it was after the first round of calls, its file descriptors and
threads do not grow, the window shows the web application (it answers) and
never anything else, every page call got its own answer, once, and nothing is
written outside the backup folder. The day's report, one line per step with
its figures, is printed at the end.

Steps that show a fault not mended yet are marked with known_fault and the
fault's title: they count as expected failures while the fault shows, and as
a failure of the run once it no longer does (then the mark goes). A known
fault step that fails for any other reason fails the last step.

The web application is a page of the test's own (pages.PageServer) on the
service origin; every other request to the origin goes on to the reference
service, which answers the health checks, offers the updates and keeps the
log of what it saw. Runs inside a private network namespace (see
CMakeLists.txt).
"""

import base64
import functools
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

import quadrel as q
import releases
import standins
from harness import E2ETestCase, Session, program_path, wait_until
from pages import STEP_RUNTIME, PageServer
from test_backup import wait_for_dialog, xdotool
from test_service_link import events, service_post, white_button
from test_tray import wait_for_item

FRONT_PORT = 3001
SERVICE_PORT = 3002
OUTSIDE_PORT = 3003
HEALTH = "/api/version"
PACKAGE_PREFIX = "/desktop/packages/"
LOGIN_COOKIE = "sessao=diario-7f3a; Max-Age=2592000; Path=/; HttpOnly"
ROOM = "orvalis://room/reuniao-das-nove"
ROOM_PATH = "/room/reuniao-das-nove"
SUPPORT_LINK = "mailto:suporte@quadrel.example?subject=Ajuda%20com%20o%20Quadrel"
OUTSIDE_URL = f"http://localhost:{OUTSIDE_PORT}/novidades"
AFTERNOON_ROOM = "/room/sala-da-tarde"

# Bounds, from measurements of this program on a loaded two-core machine
# (figures in the step report). Anonymous memory after the first round of
# calls of a run moved by at most about 2 MiB over six more rounds (some 500
# calls, the window shown and hidden); 12 MiB is room for that noise, and a
# leak of the calls' arguments passes it within a round or two of large files.
MEMORY_GROWTH_KIB = 12 * 1024
# 300 large backups (300 KiB each, on the upload road) grew it by about
# 100 MiB while their bodies stayed in memory; with them released, what is
# left is the allocator keeping a few freed bodies for the next ones.
BULK_MEMORY_GROWTH_KIB = 32 * 1024
# Descriptors and threads come and go with the worker pool, the probe's
# thread and the file manager's launch; a handful more is noise, a leak
# per call is hundreds.
FD_GROWTH = 12
THREAD_GROWTH = 8
# A main loop held by a peer shows as the notification library's own bus
# time-out (25 s); an answer within 5 s is a loop that runs.
MAIN_LOOP_ANSWER_MS = 5000
# How long a step waits for what only a mended fault does.
FAULT_WAIT = 20

PAGE = """<!doctype html><meta charset="utf-8"><title>Diário</title>
<body style="margin:0;background:#20242a;color:#9aa4b0">
<p><a id="suporte" href="%(support)s" style="display:inline-block;padding:20px;font-size:30px;color:#7fa7d9">Suporte</a></p>
<p><a id="fora" href="%(outside)s" style="display:inline-block;padding:20px;font-size:30px;color:#7fa7d9">Novidades</a></p>
<p><a id="sala" href="%(room)s" style="display:inline-block;padding:20px;font-size:30px;color:#7fa7d9">Sala da tarde</a></p>
<script>
const LOAD = Math.random().toString(36).slice(2);
const counts = {started: 0, settled: 0};
%(runtime)s
const report = reportWith(() => ({load: LOAD}));
async function attempt(command, args) {
  counts.started++;
  try { return {ok: true, value: await window.QuadrelHost.invoke(command, args)}; }
  catch (reason) { return {ok: false, reason: String(reason)}; }
  finally { counts.settled++; }
}
function texto(seed, n) { const unit = seed + ' ção '; return unit.repeat(Math.floor(n / unit.length) + 1).slice(0, n); }
function selo(n, count) {
  const rgba = [];
  for (let i = 0; i < n * n; i++) rgba.push(200, (count * 37) & 255, 0, 255);
  return rgba;
}
// Arguments come as JSON; {gerar: [seed, n]} stands for a text made here and
// {selo: [n, count]} for a badge image, so large arguments need not travel.
function build(value) {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    if ('gerar' in value) return texto(...value.gerar);
    if ('selo' in value) return selo(...value.selo);
    const built = {};
    for (const [k, v] of Object.entries(value)) built[k] = build(v);
    return built;
  }
  return value;
}
function rect(id) {
  const r = document.getElementById(id).getBoundingClientRect();
  return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
}
window.OrvalisDesktop = {abrirLink: (path) => report('link', {path})};
window.OrvalisUpdate = {pronta: (versao) => report('pronta', {versao})};
const steps = {
  ping: () => ({href: location.href, counts, visibility: document.visibilityState}),
  rect: (args) => rect(args.id),
  calls: async (args) => {
    const results = [];
    for (let i = 0; i < args.calls.length; i += args.together) {
      const group = args.calls.slice(i, i + args.together);
      results.push(...await Promise.all(group.map(([command, a]) => attempt(command, build(a)))));
    }
    return {results, counts};
  },
  // Many large writes without sending each answer back: the answers are
  // checked here, and only the ones that differ are reported.
  bulk: async (args) => {
    const wrong = [];
    for (let i = 0; i < args.count; i++) {
      const refused = i %% 2 === 0;
      const root = refused ? args.root + '/nao-existe' : args.root;
      const data = texto(args.seed + i, args.size);
      const answer = await attempt('backup_write', {root, rel: 'grande/arquivo-' + (i %% 3) + '.txt', data, binary: false});
      const good = refused ? !answer.ok && answer.reason === 'Pasta de backup não encontrada.'
                           : answer.ok && answer.value === true;
      if (!good) wrong.push({i, answer});
    }
    return {wrong, counts};
  },
  silent: async () => {
    const start = performance.now();
    const notify = attempt('notificar', {titulo: 'Mensagem de Ana', corpo: 'Chegou durante a reunião'})
      .then((answer) => ({answer, ms: performance.now() - start}));
    await new Promise((resolve) => setTimeout(resolve, 200));
    const asked = performance.now();
    const attention = await attempt('chamar_atencao', {});
    const attentionMs = performance.now() - asked;
    const notified = await notify;
    return {attention, attentionMs, notify: notified.answer, notifyMs: notified.ms};
  },
};
(async function run() {
  await report('load', {href: location.href});
  await runSteps(steps, report);
})();
</script>""" % {"support": SUPPORT_LINK, "outside": OUTSIDE_URL, "room": AFTERNOON_ROOM, "runtime": STEP_RUNTIME}


def texto(seed, n):
    """The page's texto(), for the files the test expects."""
    unit = seed + " ção "
    return (unit * (n // len(unit) + 1))[:n]


def agent(version):
    return f"{q.TITLE}/{version}"


def service_requests(prefix):
    return [e for e in events("request") if e["path"].startswith(prefix)]


def figures(pid):
    """The program's own memory (KiB): proportional set size, and of it the
    anonymous memory (heap and the like, where a leak of the calls'
    arguments lands; the rest is shared mappings and the drawing buffers it
    shares with the web process, which change with what is on screen); its
    open file descriptors and threads."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        rollup = {line.split(":")[0]: line.split()[1] for line in f if line.endswith("kB\n")}
    with open(f"/proc/{pid}/status") as f:
        threads = next(int(line.split()[1]) for line in f if line.startswith("Threads:"))
    return {"pss_kib": int(rollup["Pss"]), "anon_kib": int(rollup["Anonymous"]),
            "fds": len(os.listdir(f"/proc/{pid}/fd")), "threads": threads}



class FaultSeen(AssertionError):
    """The invariant a known fault breaks did not hold: the fault shows."""


class DayStopped(unittest.SkipTest):
    pass


def begin(test, method):
    """A step starts: not at all once the day has stopped; else its class and start time."""
    cls = type(test)
    if cls.stopped_at:
        raise DayStopped(f"the day stopped at {cls.stopped_at}")
    cls.current = method.__name__
    return cls, time.monotonic()


def step(method):
    """A step of the day: it must pass. Its figures go in the report; once one
    fails, the rest of the day is skipped (its state is not the day's)."""
    @functools.wraps(method)
    def run(self):
        cls, started = begin(self, method)
        try:
            method(self)
        except BaseException as problem:
            cls.stopped_at = method.__name__
            cls.note(method.__name__, "FAILED", started, f"{type(problem).__name__}: {problem}")
            raise
        cls.note(method.__name__, "passed", started)
    return run


def known_fault(title):
    """A step that shows a known fault, titled as its issue is: an expected
    failure while the fault's own invariant (FaultSeen) fails, an unexpected
    success (a red run) once the fault is mended. Any other failure is kept
    for the last step, which fails with it."""
    def decorate(method):
        @functools.wraps(method)
        def run(self):
            cls, started = begin(self, method)
            try:
                method(self)
            except FaultSeen as seen:
                cls.note(method.__name__, "known fault", started, f"{title}: {seen}")
                raise
            except BaseException as problem:
                cls.unexpected.append((method.__name__, f"{type(problem).__name__}: {problem}"))
                cls.note(method.__name__, "FAILED", started, f"{type(problem).__name__}: {problem}")
                raise
            cls.note(method.__name__, "MENDED", started,
                     f"{title}: passes now; remove its known_fault mark")
        return unittest.expectedFailure(run)
    return decorate


class DayInTheLife(E2ETestCase):
    time_limit = 300

    stopped_at = None
    current = None
    unexpected = []
    rows = []

    # -- the day's set-up and report -------------------------------------

    @classmethod
    def setUpClass(cls):
        q.binary()
        cls.version = os.environ["QUADREL_VERSION"]
        cls.next_version = os.environ["QUADREL_NEXT_VERSION"]
        cls.folder = tempfile.mkdtemp(prefix="quadrel-journey-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.install_dir = os.path.join(cls.folder, "bin")
        os.mkdir(cls.install_dir)
        cls.installed = os.path.join(cls.install_dir, "orvalis-quadrel")
        shutil.copy2(q.binary(), cls.installed)
        cls.release = releases.publish(program_path("QUADREL_NEXT_BIN"), cls.next_version,
                                       os.path.join(cls.folder, "release"))
        # In the evening the publisher forgets a version bump: the next
        # version's own program announced as the one after it.
        major, minor, patch = cls.next_version.split(".")
        cls.later_version = f"{major}.{minor}.{int(patch) + 1}"
        cls.mislabelled = releases.publish_unchecked(program_path("QUADREL_NEXT_BIN"), cls.later_version,
                                                     os.path.join(cls.folder, "mislabelled"))

        cls.desktop = Session(name="journey", notifications=True, tray=True, window_manager=True)
        cls.desktop.__enter__()
        cls.addClassCleanup(lambda: cls.desktop.__exit__(AssertionError if cls.stopped_at or cls.unexpected
                                                         else None, None, None))
        cls.backup_root = os.path.join(cls.desktop.home, "copia do dia")
        os.mkdir(cls.backup_root)
        cls.handlers = standins.register(cls.desktop, [standins.file_manager(cls.desktop),
                                                       standins.browser(cls.desktop),
                                                       standins.mail_client(cls.desktop)])
        cls.service = cls.start_reference_service()
        cls.front = PageServer(FRONT_PORT, {"/": PAGE, ROOM_PATH: PAGE, AFTERNOON_ROOM: PAGE},
                               upstream=f"127.0.0.1:{SERVICE_PORT}", cookie=LOGIN_COOKIE)
        cls.addClassCleanup(cls.front.close)
        cls.outside = PageServer(OUTSIDE_PORT, {"/novidades": "<!doctype html><title>fora</title>"})
        cls.addClassCleanup(cls.outside.close)
        cls.program = None
        cls.baseline = None
        cls.rounds = 0
        cls.expected_files = {}
        cls.notices_before_run = 0

    @classmethod
    def start_reference_service(cls):
        service = cls.desktop.launch(program_path("QUADREL_REFERENCE_SERVICE_BIN"),
                                     ["--port", str(SERVICE_PORT), "--updates-dir", cls.release])
        wait_until(lambda: "listening on" in service.stdout() or not service.running(), q.STARTUP,
                   "the reference service listens")
        if not service.running():
            raise RuntimeError(f"the reference service ended:\n{service.stderr()}")
        return service

    @classmethod
    def note(cls, name, outcome, started, detail=""):
        row = {"step": name, "outcome": outcome, "seconds": round(time.monotonic() - started, 1)}
        if cls.program and cls.program.running():
            row.update(figures(cls.program.pid))
        row["detail"] = detail
        cls.rows.append(row)

    @classmethod
    def tearDownClass(cls):
        lines = ["", "=== the day, step by step ===",
                 f"{'step':70} {'outcome':12} {'s':>6} {'PSS MiB':>8} {'anon MiB':>8} {'fds':>4} {'thr':>4}  detail"]
        for row in cls.rows:
            pss, anon = (f"{row[k] / 1024:.1f}" if k in row else "-" for k in ("pss_kib", "anon_kib"))
            lines.append(f"{row['step']:70} {row['outcome']:12} {row['seconds']:6.1f} {pss:>8} {anon:>8} "
                         f"{row.get('fds', '-'):>4} {row.get('threads', '-'):>4}  {row['detail']}")
        if cls.baseline:
            lines.append(f"bounds: anonymous memory {cls.baseline['anon_kib'] / 1024:.1f} MiB after warm-up "
                         f"+ {MEMORY_GROWTH_KIB / 1024:.0f} MiB, fds {cls.baseline['fds']} + {FD_GROWTH}, "
                         f"threads {cls.baseline['threads']} + {THREAD_GROWTH}")
        print("\n".join(lines), file=sys.stderr)
        # CTest shows a passing test's output only when asked (-V): the
        # report is kept beside the other artifacts as well.
        target = os.environ.get("QUADREL_E2E_ARTIFACTS")
        if target:
            os.makedirs(target, exist_ok=True)
            with open(os.path.join(target, "journey-report.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(lines[1:]) + "\n")

    # -- what the steps use ----------------------------------------------

    def fail_invariant(self, invariant, text):
        raise AssertionError(f"step {self.current}: invariant '{invariant}' broken: {text}")

    def launch(self, args=()):
        cls = type(self)
        program = cls.desktop.launch(self.installed, list(args))
        wait_until(lambda: not program.running() or cls.desktop.bus.owner_pid(q.APP_ID) == program.pid,
                   q.STARTUP, f"pid {program.pid} owns {q.APP_ID} on the session bus")
        if not program.running():
            self.fail_invariant("the program runs", f"ended with status {program.returncode}:\n{program.stderr()}")
        cls.program = program
        cls.baseline = None
        cls.notices_before_run = len(self.notices())
        return program

    def loads(self):
        return [r for r in self.front.reports_so_far() if r["kind"] == "load"]

    def ping(self, timeout=q.REACTION, fault=None):
        """The web application answers from the window: the page is ours and alive."""
        try:
            answer = self.front.step("ping", timeout)
        except AssertionError as problem:
            raise (fault or AssertionError)(
                f"step {self.current}: invariant 'the window shows the web application' broken: "
                f"no answer from the page ({problem})") from None
        if not answer["href"].startswith(f"http://localhost:{FRONT_PORT}/"):
            self.fail_invariant("the window shows the web application", f"the page is at {answer['href']}")
        return answer

    def quit(self):
        item = wait_for_item(self.desktop, self.program)
        item.click("Sair")
        status = self.program.wait_exit(q.REACTION)
        if status != 0:
            self.fail_invariant("Sair ends the program with status 0", f"status {status}")

    def window(self):
        return q.wait_shown(self.desktop, self.program, q.REACTION)

    def on_screen(self, x, y):
        """A point of the window's content on the screen."""
        geometry = self.desktop.x11.geometry(self.window())
        return geometry.x + x, geometry.y + y

    def element(self, element_id):
        """Where an element of the page is on the screen, as the page measures it."""
        centre = self.front.step("rect", q.REACTION, {"id": element_id})
        return self.on_screen(centre["x"], centre["y"])

    def click(self, point):
        """A real click, as a user makes it."""
        self.desktop.click(point[0], point[1], timeout=q.REACTION)

    def notices(self):
        return [n for n in self.desktop.notifications.notifications() if n.summary == q.NOTICE_SUMMARY]

    def check_invariants(self):
        """What must hold after every step while the program runs."""
        cls = type(self)
        if not self.program.running():
            self.fail_invariant("the program runs", f"ended with status {self.program.returncode}")
        answer = self.ping()
        if answer["counts"]["started"] != answer["counts"]["settled"]:
            self.fail_invariant("every page call answered exactly once",
                                f"{answer['counts']['started']} calls made, {answer['counts']['settled']} answered")
        now = figures(self.program.pid)
        if cls.baseline:
            base = cls.baseline
            if now["anon_kib"] > base["anon_kib"] + MEMORY_GROWTH_KIB:
                self.fail_invariant("memory within its bound",
                                    f"anonymous {now['anon_kib'] / 1024:.1f} MiB, warm {base['anon_kib'] / 1024:.1f} MiB "
                                    f"+ {MEMORY_GROWTH_KIB / 1024:.0f} MiB allowed (PSS {now['pss_kib'] / 1024:.1f} MiB)")
            if now["fds"] > base["fds"] + FD_GROWTH:
                self.fail_invariant("no file descriptor growth",
                                    f"{now['fds']} open, {base['fds']} when warm + {FD_GROWTH} allowed")
            if now["threads"] > base["threads"] + THREAD_GROWTH:
                self.fail_invariant("no thread growth",
                                    f"{now['threads']} threads, {base['threads']} when warm + {THREAD_GROWTH} allowed")
        self.check_files()
        return now

    def check_files(self):
        """Only the files the page wrote, whole, in the backup folder; no
        temporary file; none of the page's files anywhere else in the desktop's folders."""
        found = {}
        for folder, _, names in os.walk(self.backup_root):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.backup_root)] = path
        extra = sorted(set(found) - set(self.expected_files))
        if extra:
            self.fail_invariant("nothing but the page's files in the backup folder, no temporary file",
                                f"unexpected: {extra}")
        missing = sorted(set(self.expected_files) - set(found))
        if missing:
            self.fail_invariant("every written file is there", f"missing: {missing}")
        for rel, content in self.expected_files.items():
            with open(found[rel], "rb") as f:
                if f.read() != content:
                    self.fail_invariant("every written file is whole", f"{rel} differs")
        outside = []
        for folder, _, names in os.walk(self.desktop.root_dir):
            if folder.startswith(self.backup_root):
                continue
            outside += [os.path.join(folder, n) for n in names if n.startswith(("nota-", "foto-", "fora-"))]
        if outside:
            self.fail_invariant("nothing written outside the backup folder", f"{outside}")

    # -- a round of page calls -------------------------------------------

    def calls_round(self):
        """About a hundred calls of every command with realistic arguments, and the answer each must get."""
        cls = type(self)
        cls.rounds += 1
        r = cls.rounds
        root = self.backup_root
        missing_root = os.path.join(root, "nao-existe")
        calls = []  # (command, args, expected answer)
        notified = 0
        for i in range(12):
            calls.append(("notificar", {"titulo": f"Nova mensagem de Ana ({r}.{i})",
                                        "corpo": {"gerar": [f"mensagem {i}", 180]}}, (True, None)))
            notified += 1
            calls.append(("chamar_atencao", {}, (True, None)))
            calls.append(("definir_selo", {"rgba": {"selo": [16, i]}, "largura": 16, "altura": 16}, (True, None)))
        calls.append(("definir_selo", {"rgba": [], "largura": 0, "altura": 0}, (True, None)))
        calls.append(("definir_selo", {"rgba": {"selo": [65, 1]}, "largura": 65, "altura": 65},
                      (False, "Imagem do contador inválida.")))
        for i in range(20):
            rel = f"diario/rodada-{r}/nota-{i}.txt"
            content = texto(f"nota {r}.{i}", 300 + 40 * i)
            calls.append(("backup_write", {"root": root, "rel": rel, "data": {"gerar": [f"nota {r}.{i}", 300 + 40 * i]},
                                           "binary": False}, (True, True)))
            self.expected_files[rel] = content.encode()
        for i in range(8):
            rel = f"diario/rodada-{r}/nota-{i}.txt"
            calls.append(("backup_write", {"root": root, "rel": rel, "data": {"gerar": [f"nota {r}.{i}", 300 + 40 * i]},
                                           "binary": False}, (True, False)))
        for i in range(6):
            rel = f"fotos/rodada-{r}/foto-{i}.bin"
            data = bytes((j * 7 + i + r) & 255 for j in range(2048 + 512 * i))
            calls.append(("backup_write", {"root": root, "rel": rel, "data": base64.b64encode(data).decode(),
                                           "binary": True}, (True, True)))
            self.expected_files[rel] = data
        for i in range(4):
            # Large files that still go up inside a script message.
            rel = f"anexos/rodada-{r}/nota-longa-{i}.txt"
            size = 60_000 + 40_000 * i
            calls.append(("backup_write", {"root": root, "rel": rel, "data": {"gerar": [f"anexo {r}.{i}", size]},
                                           "binary": False}, (True, True)))
            self.expected_files[rel] = texto(f"anexo {r}.{i}", size).encode()
        for rel in ("../fora-1.txt", "/tmp/fora-2.txt", "a/../../fora-3.txt", "./fora-4.txt"):
            calls.append(("backup_write", {"root": root, "rel": rel, "data": "fora", "binary": False},
                          (False, "Caminho inválido no backup.")))
        calls.append(("backup_write", {"root": missing_root, "rel": "nota-x.txt", "data": "x", "binary": False},
                      (False, "Pasta de backup não encontrada.")))
        calls.append(("backup_write", {"root": root, "rel": "foto-ruim.bin", "data": "não é base64", "binary": True},
                      (False, "Arquivo inválido.")))
        calls.append(("backup_open_folder", {"root": root}, (True, None)))
        calls.append(("backup_open_folder", {"root": missing_root}, (False, "Pasta de backup não encontrada.")))
        calls.append(("instalar_atualizacao", {}, (False, "Nenhuma atualização baixada.")))
        calls.append(("Notificar", {"titulo": "x", "corpo": "y"},
                      (False, 'O comando "Notificar" não é permitido nesta página.')))
        calls.append(("notificar", {"titulo": "Oi"},
                      (False, 'Argumento inválido para o comando "notificar": a chave "corpo" deve ser um texto.')))
        notices = len(self.desktop.notifications.notifications())
        opened = len(self.handlers["files"].starts())
        report = self.front.step("calls", 2 * q.STARTUP, {"calls": [[c, a] for c, a, _ in calls], "together": 6})
        results = report["results"]
        if len(results) != len(calls):
            self.fail_invariant("every page call answered exactly once", f"{len(calls)} calls, {len(results)} answers")
        for n, ((command, args, (ok, expected)), got) in enumerate(zip(calls, results)):
            answer = got.get("value") if got["ok"] else got.get("reason")
            if got["ok"] != ok or answer != expected:
                shown = {k: (v if not isinstance(v, (str, list)) or len(v) < 80 else f"<{len(v)}>") for k, v in args.items()}
                self.fail_invariant("every page call gets its own answer",
                                    f"call {n} {command}({shown}): expected {(ok, expected)}, got {got}")
        wait_until(lambda: len(self.desktop.notifications.notifications()) >= notices + notified, q.REACTION,
                   f"the {notified} notifications of the round reach the notification server")
        wait_until(lambda: len(self.handlers["files"].starts()) >= opened + 1, q.REACTION,
                   "the file manager is started for the backup folder")
        shown = "shown" if self.desktop.x11.shown_windows(q.APP_ID, self.program.pid) else "hidden"
        row = {"step": f"  round {r}: {len(calls)} calls, window {shown}", "outcome": "figures", "seconds": 0,
               "detail": ""}
        row.update(figures(self.program.pid))
        cls.rows.append(row)
        return len(calls)

    def bring_back(self):
        """After a step that may have left the window without the web
        application: if the page does not answer, quit and start again."""
        try:
            self.front.step("ping", 5)
            return
        except AssertionError:
            pass
        if self.program.running():
            try:
                self.quit()
            except AssertionError:
                self.program.stop()
        self.launch()
        wait_until(self.loads_since(len(self.loads())), q.STARTUP, "the web application loads again")
        self.warm_up()

    def loads_since(self, count):
        return lambda: self.loads()[count:]

    def warm_up(self):
        self.calls_round()
        type(self).baseline = figures(self.program.pid)

    # -- morning ---------------------------------------------------------

    @step
    def test_01_started_at_login_it_updates_itself_and_stays_in_the_tray(self):
        program = self.launch([q.MINIMIZED])
        wait_until(lambda: self.loads(), 2 * q.STARTUP, "the web application loads in the hidden window")
        health = service_requests(HEALTH)
        if {e["user_agent"] for e in health} != {agent(self.next_version)}:
            self.fail_invariant("the start-up update runs before the service is asked",
                                f"health asked by {[e['user_agent'] for e in health]}")
        self.assertEqual(service_requests("/desktop/latest.json")[0]["user_agent"], agent(self.version),
                         "the installed version asked first")
        self.assertEqual(len(service_requests(PACKAGE_PREFIX)), 1, "one download of the update")
        with open(self.installed, "rb") as f, open(program_path("QUADREL_NEXT_BIN"), "rb") as g:
            self.assertTrue(f.read() == g.read(), "the next version is installed in place")
        self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"], "no temporary file beside the program")
        self.assertEqual(os.readlink(f"/proc/{program.pid}/exe"), self.installed)
        self.assertEqual(self.desktop.x11.shown_windows(q.APP_ID, program.pid), [],
                         "started at login, the window stays hidden")
        wait_for_item(self.desktop, program)
        self.assertEqual(self.front.page_requests[0], ("/", None), "the first visit of the day is not logged in")
        self.check_invariants()

    @step
    def test_02_abrir_in_the_tray_shows_the_web_application(self):
        item = wait_for_item(self.desktop, self.program)
        item.click("Abrir o Quadrel")
        self.window()
        self.check_invariants()

    @step
    def test_03_the_backup_folder_is_chosen_in_the_folder_dialog(self):
        self.front.start_step("calls", {"calls": [["backup_pick_folder", {}]], "together": 1})
        wait_for_dialog(self.desktop, self.program)
        xdotool(self.desktop, "key", "alt+Home", "ctrl+l")
        xdotool(self.desktop, "type", "--delay", "20", self.backup_root)
        xdotool(self.desktop, "key", "Return")
        answer = self.front.report("calls", q.REACTION)["results"]
        self.assertEqual(answer, [{"ok": True, "value": self.backup_root}])
        self.check_invariants()

    @step
    def test_04_a_first_round_of_calls_warms_the_program_up(self):
        self.calls_round()
        self.check_invariants()
        type(self).baseline = figures(self.program.pid)

    @step
    def test_05_calls_between_closes_to_the_tray_and_reopenings(self):
        item = wait_for_item(self.desktop, self.program)
        for cycle in range(3):
            window = self.window()
            self.desktop.x11.request_close(window)
            q.wait_hidden(self.desktop, window)
            self.calls_round()
            self.check_invariants()
            if cycle % 2:
                item.click("Abrir o Quadrel")
            else:
                item.call("Activate", 10, 10)
            self.window()
            self.calls_round()
            self.check_invariants()
        notices = self.notices()[self.notices_before_run:]
        self.assertEqual(len(notices), 1, "the close-to-tray notice comes once per run")
        self.assertEqual(notices[0].body, q.NOTICE_BODY)

    @step
    def test_06_reconnecting_reloads_the_application_still_logged_in(self):
        seen = len(self.loads())
        pages = len(self.front.page_requests)
        self.front.start_step("calls", {"calls": [["conectar", {}]], "together": 1})
        wait_until(self.loads_since(seen), q.STARTUP, "the web application loads again")
        path, cookie = self.front.page_requests[pages]
        self.assertEqual(path, "/")
        self.assertIn("sessao=diario-7f3a", cookie or "", "the login cookie of this run is sent")
        self.check_invariants()

    @step
    def test_07_a_room_link_from_outside_reaches_the_running_application(self):
        window = self.window()
        self.desktop.x11.request_close(window)
        q.wait_hidden(self.desktop, window)
        pages = len(self.front.page_requests)
        status, second = q.launch_again(self.desktop, [ROOM])
        self.assertEqual(status, 0, second.stderr())
        self.assertEqual(self.window(), window)
        link = wait_until(lambda: [r for r in self.front.reports_so_far() if r["kind"] == "link"], q.REACTION,
                          "the page's abrirLink hook gets the room")
        self.assertEqual([r["path"] for r in link], [ROOM_PATH])
        self.assertEqual(len(self.front.page_requests), pages, "the window does not navigate for a delivered link")
        self.check_invariants()

    # -- misbehaving peers -----------------------------------------------

    @step
    def test_08_a_silent_notification_service_does_not_stop_the_program(self):
        self.assertEqual(self.desktop.notifications.process.stop(), [])
        silent = self.desktop.launch("/usr/bin/python3",
                                     [os.path.join(os.path.dirname(__file__), "fixtures", "silent_notifications.py")])
        try:
            self.desktop.bus.wait_for_owner("org.freedesktop.Notifications", silent.pid, q.STARTUP)
            answer = self.front.step("silent", 3 * q.REACTION)
            type(self).rows.append({"step": "  silent service", "outcome": "figures", "seconds": 0,
                                    "detail": f"chamar_atencao answered after {answer['attentionMs']:.0f} ms, "
                                              f"notificar after {answer['notifyMs']:.0f} ms: {answer['notify']}"})
            self.assertEqual(answer["attention"], {"ok": True, "value": None})
            self.assertFalse(answer["notify"]["ok"], "a notification nobody showed is no success")
            self.assertIn("O serviço de notificações não respondeu.", answer["notify"]["reason"])
            if answer["attentionMs"] > MAIN_LOOP_ANSWER_MS:
                raise FaultSeen(f"chamar_atencao waited {answer['attentionMs']:.0f} ms behind notificar "
                                f"(bound {MAIN_LOOP_ANSWER_MS} ms)")
        finally:
            silent.stop()
            self.desktop.start_notifications()
        self.check_invariants()

    @step
    def test_09_hundreds_of_large_backups_leave_memory_where_it_was(self):
        cls = type(self)
        args = {"root": self.backup_root, "seed": "grande", "size": 300 * 1024}
        try:
            answer = self.front.step("bulk", 2 * q.STARTUP, dict(args, count=60))
            self.assertEqual(answer["wrong"], [])
            warm = figures(self.program.pid)
            answer = self.front.step("bulk", 4 * q.STARTUP, dict(args, count=300))
            self.assertEqual(answer["wrong"], [])
            after = figures(self.program.pid)
            growth = after["anon_kib"] - warm["anon_kib"]
            cls.rows.append({"step": "  300 large backups", "outcome": "figures", "seconds": 0,
                             "detail": f"anonymous {warm['anon_kib'] / 1024:.1f} -> {after['anon_kib'] / 1024:.1f} MiB "
                                       f"(+{growth / 1024:.1f}, bound {BULK_MEMORY_GROWTH_KIB / 1024:.0f}); "
                                       f"PSS {warm['pss_kib'] / 1024:.1f} -> {after['pss_kib'] / 1024:.1f} MiB"})
            if growth > BULK_MEMORY_GROWTH_KIB:
                raise FaultSeen(f"the program's anonymous memory grew by {growth / 1024:.1f} MiB over 300 calls "
                                f"of {args['size'] // 1024} KiB (bound {BULK_MEMORY_GROWTH_KIB / 1024:.0f} MiB)")
        finally:
            self.settle_large_files()
            # Later steps measure from here: this step's growth is its own fault.
            if self.program.running():
                cls.baseline = figures(self.program.pid)
        self.check_invariants()

    def settle_large_files(self):
        """The three large files as the last accepted writes left them (or none, if none was accepted)."""
        for i in range(3):
            self.expected_files.pop(f"grande/arquivo-{i}.txt", None)
            path = os.path.join(self.backup_root, "grande", f"arquivo-{i}.txt")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    self.expected_files[f"grande/arquivo-{i}.txt"] = f.read()

    # -- links and crashes -----------------------------------------------

    @step
    def test_10_the_support_link_opens_the_mail_client(self):
        try:
            before = self.front.step("ping", q.REACTION)
            self.click(self.element("suporte"))
            try:
                wait_until(self.handlers["mail"].starts, FAULT_WAIT, "the mail client is started")
            except AssertionError as problem:
                raise FaultSeen(str(problem)) from None
            (address,), = self.handlers["mail"].starts()
            self.assertTrue(address.startswith("mailto:suporte@quadrel.example") and "subject=" in address, address)
            self.assertEqual(self.ping(fault=FaultSeen)["load"], before["load"], "the page stays as it was")
        finally:
            self.bring_back()
        self.check_invariants()

    @step
    def test_11_a_link_leaving_the_application_opens_in_the_browser(self):
        try:
            before = self.front.step("ping", q.REACTION)
            self.click(self.element("fora"))
            try:
                wait_until(self.handlers["browser"].starts, FAULT_WAIT, "the browser is started")
            except AssertionError as problem:
                raise FaultSeen(f"{problem}; the outside site was asked {len(self.outside.requests)} times") from None
            self.assertEqual(self.handlers["browser"].starts(), [[OUTSIDE_URL]])
            self.assertEqual(self.outside.requests, [], "the window itself never goes there")
            self.assertEqual(self.ping(fault=FaultSeen)["load"], before["load"], "the page stays as it was")
        finally:
            self.bring_back()
        self.check_invariants()

    @step
    def test_12_a_link_clicked_while_the_service_is_gone_shows_the_card_then_retry_returns(self):
        try:
            self.front.step("ping", q.REACTION)
            window = self.window()
            link = self.element("sala")
            self.front.stop()
            self.click(link)
            try:
                frame = wait_until(lambda: (lambda img: img if white_button(img) else None)(
                    self.desktop.x11.capture(window)), FAULT_WAIT, "the boot page shows its error card")
            except AssertionError as problem:
                raise FaultSeen(str(problem)) from None
            self.front.start()
            asked = len(service_requests(HEALTH))
            loads = len(self.loads())
            self.click(self.on_screen(*white_button(frame)))
            wait_until(lambda: len(service_requests(HEALTH)) > asked, q.REACTION, "Tentar de novo asks the service")
            back = wait_until(self.loads_since(loads), q.STARTUP, "the application loads again")
            self.assertTrue(back[-1]["href"].endswith(AFTERNOON_ROOM), back)
        finally:
            self.front.start()
            self.bring_back()
        self.check_invariants()

    @step
    def test_13_a_killed_web_process_brings_the_application_back(self):
        try:
            self.front.step("ping", q.REACTION)
            victims = q.web_processes(self.program.pid)
            self.assertTrue(victims, "the program has web processes")
            loads = len(self.loads())
            notified = len(self.desktop.notifications.notifications())
            for victim in victims:
                victim.signal(signal.SIGKILL)
            try:
                wait_until(self.loads_since(loads), FAULT_WAIT, "the application loads again")
            except AssertionError as problem:
                raise FaultSeen(f"{problem}; the program ran on: {self.program.running()}") from None
            answer = self.front.step("calls", q.REACTION, {"calls": [["notificar", {"titulo": "De volta", "corpo": ""}]],
                                                           "together": 1})
            self.assertEqual(answer["results"], [{"ok": True, "value": None}])
            wait_until(lambda: len(self.desktop.notifications.notifications()) > notified, q.REACTION,
                       "the notification arrives")
        finally:
            self.bring_back()
        self.check_invariants()

    # -- evening ---------------------------------------------------------

    @step
    def test_14_quit_and_start_again_meets_a_mislabelled_update_once(self):
        self.quit()
        service_post("/control", {"updates_dir": self.mislabelled})
        packages = len(service_requests(PACKAGE_PREFIX))
        health = len(service_requests(HEALTH))
        type(self).run_two_pages = len(self.front.page_requests)
        loads = len(self.loads())
        program = self.launch()
        wait_until(self.loads_since(loads), 2 * q.STARTUP, "the web application loads")
        self.assertEqual(len(service_requests(PACKAGE_PREFIX)) - packages, 1, "one installation, then no more")
        wait_until(lambda: "atualização sem efeito" in program.stderr(), q.REACTION,
                   "the program says why it does not install again")
        self.assertEqual(program.stderr().count("atualização sem efeito"), 1, program.stderr())
        self.assertEqual({e["user_agent"] for e in service_requests(HEALTH)[health:]}, {agent(self.next_version)},
                         "the program stays the version it was")
        self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"])
        self.window()
        self.warm_up()
        self.check_invariants()

    @step
    def test_15_started_again_the_user_is_still_logged_in(self):
        path, cookie = self.front.page_requests[self.run_two_pages]
        self.assertEqual(path, "/")
        if "sessao=diario-7f3a" not in (cookie or ""):
            raise FaultSeen(f"the first page of the new run was asked with Cookie: {cookie!r}")

    @step
    def test_16_an_evening_of_calls_and_the_day_leaves_no_trace(self):
        self.calls_round()
        self.check_invariants()
        self.assertEqual(len(service_requests(PACKAGE_PREFIX)), 2,
                         "the mislabelled package was asked for once in the evening")
        self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"])

    @step
    def test_17_sair_ends_the_day(self):
        self.quit()
        type(self).program = None

    def test_18_known_fault_steps_failed_only_by_their_fault(self):
        self.assertEqual(type(self).unexpected, [])


if __name__ == "__main__":
    unittest.main()
