#!/usr/bin/env python3
"""Bridge suite: what a page pays to reach the host.

Contenders, each started fresh per round on a private X server and session
bus and loading the same page from the benchmarks' loopback service origin:
- quadrel: the host from bench/build.sh; its page calls QuadrelHost.invoke.
- bare WebKit echo: bench/floor/echo_window.c, one web view whose script
  message handler with reply answers at once (the transport's floor).

Measures (the page times them itself and reports to the loopback server):
- trivial round trip: mean of sequential calls of chamar_atencao (the window
  is focused, so the command does nothing visible) against the echo of a
  small object;
- 32 MiB argument into a command body: backup_write of 32 MiB of text into a
  folder that does not exist, so the body gets the typed argument and answers
  at once, against the echo handler receiving the same JSON text;
- 32 MiB backup_write page to disk: Base64 of 32 MiB of random bytes, written
  for real (atomic replacement, flushed), MiB/s of decoded bytes.
- the echo alone: 32 MiB in 1 MiB pieces with 4 in flight, as strings by
  script message and as bytes by fetch POST to a scheme the echo serves, and
  in one fetch POST: what the engine's transports reach with no host code.
- IPC copy floor (bench/floor/ipc_copy_floor.c, once per round): 32 MiB
  through fresh shared memory piece by piece, copied in and out, which every
  byte a page sends to its host costs at least; beside it, what writing
  fresh memory costs on this machine.

Standalone: /usr/bin/python3 bench/suites/bridge.py --build-dir build-bench --rounds 5 --out FILE
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
import iobench  # noqa: E402

sys.path.insert(0, iobench.E2E)
from harness import Session, wait_until  # noqa: E402
from pages import PageServer  # noqa: E402
from quadrel import remember_backup_folders  # noqa: E402

ORIGIN_PORT = 47801
ORIGIN = f"http://127.0.0.1:{ORIGIN_PORT}"
QUADREL = "quadrel"
ECHO = "bare WebKit echo"
TRIVIAL = "trivial round trip"
ARGUMENT = "32 MiB argument into a command body"
WRITE = "32 MiB backup_write page to disk"
IPC_FLOOR = "IPC copy floor"
PIECES_MESSAGE = "32 MiB argument in 1 MiB pieces, 4 in flight, by script message"
PIECES_FETCH = "32 MiB argument in 1 MiB pieces, 4 in flight, by fetch POST"
# The same road carrying text, as the host's own road must: each piece a
# string the engine turns into UTF-8 when the request is made. The bytes row
# above pays none of that.
PIECES_FETCH_TEXT = "32 MiB text in 1 MiB pieces, 4 in flight, by fetch POST"
ONE_FETCH = "32 MiB in one fetch POST"
SHARED_MEMORY = "32 MiB through fresh shared memory, best piece size"
ECHO_FIGURES = {"pieces_message_mib_s": PIECES_MESSAGE, "pieces_fetch_mib_s": PIECES_FETCH,
                "pieces_fetch_text_mib_s": PIECES_FETCH_TEXT, "one_fetch_mib_s": ONE_FETCH}
# The echo's rows whose payload is a string, like the host's 32 MiB text
# argument: one script message, pieces by script message, pieces by fetch.
TEXT_FIGURES = ("argument_mib_s", "pieces_message_mib_s", "pieces_fetch_text_mib_s")
# The best of the echo's transports in each round: what the engine carries
# with no host code behind it, the baseline of the host's two 32 MiB rows.
BEST_ROAD = "32 MiB, the engine's best bare road"
# The best of the echo's rows that carry a string: the like-for-like
# baseline of the host's text argument.
BEST_TEXT_ROAD = "32 MiB of text, the engine's best bare road"
# The disk under the host's writes, written the way the host writes a file
# it replaces: a temporary beside it, flushed, renamed over it, the folder
# flushed. A plain program, no engine.
DISK_FLOOR = "plain atomic write"
DISK = "32 MiB written, flushed and renamed into place"
# The bytes road and then that write, one after the other: the bound of a
# host that receives a file whole before it writes it, the like-for-like
# baseline of backup_write's page-to-disk row.
ROAD_THEN_DISK = "32 MiB, the engine's best bare road then the disk"
# Host start, boot page, update check and probe, then the page's own work.
ROUND_TIMEOUT = 240
# Share of the engine's best bare road, measured in the same round, that
# both 32 MiB measures of the host must reach: a ratio, because the machine's
# own speed and load move both sides alike.
BULK_GOAL = 0.9
# The bulk rows' size, as the page makes it.
BULK_BYTES = 32 << 20

# Nothing newer than any version the host could be: its check finds nothing.
MANIFEST = json.dumps({
    "version": "0.0.1", "notes": "", "pub_date": "2026-01-01T00:00:00Z",
    "platforms": {"linux-x86_64": {"url": ORIGIN + "/desktop/none", "signature": ""}},
})

PAGE = """<!doctype html><meta charset="utf-8"><title>bridge bench</title>
<body>bridge bench</body>
<script>
'use strict';
const ROOT = %(root)s;
const MISSING_ROOT = ROOT + '/does-not-exist';
const BULK = 32 * 1024 * 1024;
const TRIVIAL_WARM = 50, TRIVIAL_CALLS = %(calls)d, BULK_TIMED = 3;
const PIECE = 1024 * 1024, IN_FLIGHT = 4;
const FLOOR_URL = 'echo-floor://localhost/body';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function report(kind, data) {
  await fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({kind}, data))});
}
async function nextStep() {
  for (;;) {
    const answer = await (await fetch('/next', {cache: 'no-store'})).json();
    if (answer.step) return answer.step;
    await sleep(20);
  }
}
function randomBytes(n) {
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(n, i + 65536)));
  return bytes;
}
function base64(bytes) {
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x8000)
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
  return btoa(parts.join(''));
}
function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length %% 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const host = window.QuadrelHost;
const echo = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo;

// One trivial call; both answer with something small.
const trivial = host ? () => host.invoke('chamar_atencao', {})
                     : () => echo.postMessage({command: 'chamar_atencao', args: {}});

// The 32 MiB argument reaches the command body, which refuses the missing
// folder at once; the echo gets the same JSON text and answers its length.
async function bulkArgument(text) {
  const args = {root: MISSING_ROOT, rel: 'argument.txt', data: text, binary: false};
  if (host) {
    try { await host.invoke('backup_write', args); }
    catch (reason) { return String(reason); }
    throw new Error('backup_write into a missing folder succeeded');
  }
  const json = JSON.stringify(args);
  const length = await echo.postMessage(json);
  if (length !== json.length) throw new Error('the echo got ' + length + ' of ' + json.length + ' bytes');
  return 'echoed';
}

async function timed(action) {
  const started = performance.now();
  const outcome = await action();
  return [performance.now() - started, outcome];
}

// 32 MiB moved by action(i): the median of BULK_TIMED calls after one
// unmeasured, in MiB/s, and the last call's outcome.
async function mibPerSecond(action) {
  const times = [];
  let outcome;
  for (let i = 0; i <= BULK_TIMED; i++) {
    const [ms, last] = await timed(() => action(i));
    if (i > 0) times.push(ms);
    outcome = last;
  }
  return [32 / (median(times) / 1000), outcome];
}

// Sends [start, end) ranges of PIECE bytes with at most IN_FLIGHT of them
// unanswered; send answers the length that arrived, and all of it must have.
async function inPieces(total, send) {
  let next = 0, arrived = 0;
  async function lane() {
    for (let start; (start = next * PIECE) < total;) {
      next++;
      // Not `arrived += await …`: that reads arrived before the other lanes add theirs.
      const length = await send(start, Math.min(total, start + PIECE));
      arrived += length;
    }
  }
  await Promise.all(Array.from({length: IN_FLIGHT}, lane));
  if (arrived !== total) throw new Error('the echo got ' + arrived + ' of ' + total + ' bytes');
}

async function postToFloor(body) {
  const response = await fetch(FLOOR_URL, {method: 'POST', body});
  const text = await response.text();
  if (!response.ok) throw new Error('the echo scheme answered ' + response.status + ': ' + text);
  return Number(text);
}

async function run(step) {
  const result = {contender: host ? 'quadrel' : 'echo'};
  if (!host && !echo) throw new Error('neither the host interface nor the echo handler is here');

  for (let i = 0; i < TRIVIAL_WARM; i++) await trivial();
  const [total] = await timed(async () => { for (let i = 0; i < TRIVIAL_CALLS; i++) await trivial(); });
  result.trivial_ms = total / TRIVIAL_CALLS;

  const bytes = randomBytes(BULK);
  const encoded = base64(bytes);
  const text = encoded.slice(0, BULK);
  [result.argument_mib_s, result.argument_outcome] = await mibPerSecond(() => bulkArgument(text));

  if (host) {
    [result.write_mib_s] = await mibPerSecond(async (i) => {
      // A different first byte each time: every call really replaces the file.
      const data = 'ABCD'[i] + encoded.slice(1);
      const written = await host.invoke('backup_write', {root: ROOT, rel: 'bridge/write.bin', data, binary: true});
      if (written !== true) throw new Error('backup_write answered ' + JSON.stringify(written));
    });
  } else {
    // The engine's transports with nothing behind them: strings by script
    // message, bytes by fetch to a scheme the program serves.
    [result.pieces_message_mib_s] = await mibPerSecond(
        () => inPieces(BULK, (start, end) => echo.postMessage(text.slice(start, end))));
    [result.pieces_fetch_mib_s] = await mibPerSecond(
        () => inPieces(BULK, (start, end) => postToFloor(bytes.subarray(start, end))));
    [result.pieces_fetch_text_mib_s] = await mibPerSecond(
        () => inPieces(BULK, (start, end) => postToFloor(text.slice(start, end))));
    [result.one_fetch_mib_s] = await mibPerSecond(async () => {
      const length = await postToFloor(bytes);
      if (length !== BULK) throw new Error('the echo scheme got ' + length + ' of ' + BULK + ' bytes');
    });
  }
  return result;
}

window.addEventListener('load', async () => {
  const step = await nextStep();
  try { await report(step, await run(step)); }
  catch (error) { await report(step, {error: String(error) + '\\n' + (error && error.stack)}); }
});
</script>"""


def bound_note(samples, floor_rounds):
    """What this run's figures say about the ceiling the engine's transports put on the host."""
    def med(measure, contender):
        values = samples.get((measure, contender))
        return statistics.median(values) if values else float("nan")

    def floor_median(key):
        return statistics.median(r[key] for r in floor_rounds)

    pieces = {p["piece_kib"]: statistics.median(r["pieces"][i]["median_mib_s"] for r in floor_rounds)
              for i, p in enumerate(floor_rounds[0]["pieces"])}
    transports = {
        "one 32 MiB script message": med(ARGUMENT, ECHO),
        "1 MiB script messages, 4 in flight": med(PIECES_MESSAGE, ECHO),
        "one 32 MiB fetch POST": med(ONE_FETCH, ECHO),
        "1 MiB fetch POSTs, 4 in flight": med(PIECES_FETCH, ECHO),
        "1 MiB fetch POSTs of text, 4 in flight": med(PIECES_FETCH_TEXT, ECHO),
    }
    best_name, best = max(transports.items(), key=lambda item: item[1])
    copy_floor = med(SHARED_MEMORY, IPC_FLOOR)
    two_cpus = max(statistics.median(r["pieces"][i]["two_cpu_median_mib_s"] for r in floor_rounds)
                   for i in range(len(floor_rounds[0]["pieces"])))
    shown_pieces = ", ".join(f"{kib // 1024} MiB {v:.0f}" if kib >= 1024 else f"{kib} KiB {v:.0f}"
                             for kib, v in pieces.items())
    shown_transports = "; ".join(f"{name} {value:.0f}" for name, value in transports.items())
    return (
        "What bounds the host's 32 MiB figures here (medians of this run): every byte a page sends to its host "
        "crosses the engine's IPC, which writes each message larger than a few KiB into shared memory made for "
        f"it. Doing only that, with no other work, moves 32 MiB at {copy_floor:.0f} MiB/s at best (by piece "
        f"size, MiB/s: {shown_pieces}); with sender and receiver on the two CPUs at once it could reach no more "
        f"than {two_cpus:.0f} MiB/s, the time of the larger side alone. The fresh pages are what costs: writing "
        f"32 MiB of freshly mapped "
        f"memory took {floor_median('fresh_anonymous_ms'):.0f} ms ({floor_median('fresh_anonymous_mib_s'):.0f} "
        f"MiB/s; {floor_median('fresh_huge_pages_ms'):.1f} ms with huge pages asked for), rewriting it "
        f"{floor_median('warm_rewrite_ms'):.1f} ms. The engine's own transports with no host code behind them, "
        f"MiB/s: {shown_transports}. The best of these, {best_name} at {best:.0f} MiB/s "
        f"({best / copy_floor:.0%} of the copy floor), bounds a host that sends its calls that way, as the "
        f"single-request rows bound one that sends each call whole; the host reached {med(ARGUMENT, QUADREL):.0f} "
        f"(argument, {med(ARGUMENT, QUADREL) / best:.3f}× it) and {med(WRITE, QUADREL):.0f} (backup_write, "
        f"{med(WRITE, QUADREL) / best:.3f}×) MiB/s; the goal is {BULK_GOAL:g}× the best, "
        f"{BULK_GOAL * best:.0f} MiB/s in this run."
    )


def disk_write_mib_s(folder, passes=3):
    """The median MiB/s of `passes` 32 MiB atomic replacements in folder, after one unmeasured."""
    data = os.urandom(BULK_BYTES)
    target = os.path.join(folder, "disk.bin")
    figures = []
    for number in range(passes + 1):
        started = time.perf_counter()
        temporary = target + ".part"
        with open(temporary, "wb") as file:
            file.write(bytes([number]) + data[1:])
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, target)
        handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(handle)
        finally:
            os.close(handle)
        if number > 0:
            figures.append(BULK_BYTES / (1 << 20) / (time.perf_counter() - started))
    os.remove(target)
    return statistics.median(figures)


def main():
    args = iobench.arguments(__doc__.splitlines()[0])
    host = os.path.join(args.build_dir, "host", "orvalis-quadrel")
    if not os.access(host, os.X_OK):
        iobench.fail(f"no host at {host}: run bench/build.sh first")
    if not iobench.port_free(ORIGIN_PORT):
        iobench.fail(f"port {ORIGIN_PORT} (the benchmarks' service origin) is taken by another program")
    echo = iobench.compile_program(args.build_dir, os.path.join(iobench.REPO, "bench", "floor", "echo_window.c"),
                                   "echo_window", ["gtk+-3.0", "webkit2gtk-4.1"])
    ipc_floor = iobench.compile_program(args.build_dir,
                                        os.path.join(iobench.REPO, "bench", "floor", "ipc_copy_floor.c"),
                                        "ipc_copy_floor", [])

    # A folder on the build's own file system: a real disk, not a tmpfs.
    root = tempfile.mkdtemp(prefix="bridge-", dir=args.build_dir)
    calls = 500
    server = PageServer(ORIGIN_PORT, {
        "/": PAGE % {"root": json.dumps(root), "calls": calls},
        "/desktop/latest.json": MANIFEST,
    })
    commands = {QUADREL: [host], ECHO: [echo, ORIGIN + "/"]}
    rounds_done = [0]
    outcomes = {}
    floor_rounds = []  # the IPC copy floor's whole answer, one per measured round
    try:
        with Session(name="bench-bridge", notifications=True) as session:
            # The folder the writes go to stands for one the user picked earlier.
            remember_backup_folders(session, root)
            def measure_round(contender, number):
                if contender == DISK_FLOOR:
                    return {DISK: disk_write_mib_s(disk_folder)}
                if contender == IPC_FLOOR:
                    done = subprocess.run([ipc_floor, "5"], capture_output=True, text=True, timeout=300)
                    if done.returncode != 0:
                        iobench.fail(f"{contender} failed: {done.stderr.strip()}")
                    answer = json.loads(done.stdout)
                    if number > 0:
                        floor_rounds.append(answer)
                    return {SHARED_MEMORY: answer["best_mib_s"]}
                program = session.launch(commands[contender][0], commands[contender][1:])
                try:
                    result = server.step(f"round-{contender}-{number}", ROUND_TIMEOUT)
                finally:
                    survivors = program.stop()
                    if survivors:
                        iobench.fail(f"processes survived SIGKILL: {survivors}")
                if "error" in result:
                    iobench.fail(f"{contender}: the page failed: {result['error']}\n{program.stderr()[-2000:]}")
                outcomes[contender] = result.get("argument_outcome")
                figures = {TRIVIAL: result["trivial_ms"], ARGUMENT: result["argument_mib_s"]}
                if "write_mib_s" in result:
                    figures[WRITE] = result["write_mib_s"]
                figures.update({measure: result[key] for key, measure in ECHO_FIGURES.items() if key in result})
                if contender == ECHO:
                    figures[BEST_ROAD] = max(result["argument_mib_s"],
                                             *(result[key] for key in ECHO_FIGURES if key in result))
                    figures[BEST_TEXT_ROAD] = max(result[key] for key in TEXT_FIGURES if key in result)
                rounds_done[0] += 1
                return figures

            disk_folder = tempfile.mkdtemp(prefix="disk-", dir=root)
            samples = iobench.interleave([QUADREL, ECHO, IPC_FLOOR, DISK_FLOOR], args.rounds, measure_round)
            samples[(ROAD_THEN_DISK, ECHO)] = [1 / (1 / road + 1 / disk) for road, disk in
                                               zip(samples[(BEST_ROAD, ECHO)], samples[(DISK, DISK_FLOOR)])]
    finally:
        server.close()
        shutil.rmtree(root, ignore_errors=True)

    units = {TRIVIAL: ("ms", "lower"), **{m: ("MiB/s", "higher") for m in
                                          (ARGUMENT, WRITE, SHARED_MEMORY, BEST_ROAD, BEST_TEXT_ROAD, DISK, ROAD_THEN_DISK,
                                           *ECHO_FIGURES.values())}}
    measures = [(m, c, *units[m], s) for (m, c), s in sorted(samples.items())]
    goals = [
        {"measure": TRIVIAL, "contender": QUADREL, "against": ECHO, "max_ratio": 1.0},
        {"measure": ARGUMENT, "contender": QUADREL, "against": ECHO, "against_measure": BEST_ROAD,
         "min_ratio": BULK_GOAL},
        {"measure": ARGUMENT, "contender": QUADREL, "against": ECHO, "against_measure": BEST_TEXT_ROAD,
         "min_ratio": BULK_GOAL},
        {"measure": WRITE, "contender": QUADREL, "against": ECHO, "against_measure": BEST_ROAD,
         "min_ratio": BULK_GOAL},
        {"measure": WRITE, "contender": QUADREL, "against": ECHO, "against_measure": ROAD_THEN_DISK,
         "min_ratio": BULK_GOAL},
    ]
    notes = [
        f"Each round starts each contender afresh and loads {ORIGIN}/ from a loopback server; the page times "
        f"{calls} sequential trivial calls after 50 unmeasured ones (the figure is their mean), and the "
        "32 MiB measures as the median of 3 after one unmeasured call.",
        "trivial round trip: quadrel calls chamar_atencao (its window is focused, so nothing happens); "
        "the echo answers the small object itself.",
        f"32 MiB argument: quadrel's backup_write gets 32 MiB of text for a missing folder and refuses it "
        f"({outcomes.get(QUADREL)!r}); the echo gets the same JSON text and answers its length.",
        "Calls of 256 KiB and more travel by the host's upload path (fetch POSTs on its own scheme): a text "
        "of 2 MiB or more as 1 MiB pieces, 4 in flight, then the call that names them (Base64 of a binary "
        "backup_write decoded in the page, piece by piece); smaller calls, the trivial round trip included, "
        "by script message. The echo's piece rows are the same transports without the host behind them.",
        "32 MiB backup_write: Base64 of 32 MiB of random bytes (made by the page before the clock starts), "
        f"binary, replacing a file of the same size in a folder below {args.build_dir} (a disk, not a tmpfs), "
        "flushed before the rename; MiB/s of decoded bytes.",
        f"The echo's piece rows: 32 MiB as 1 MiB strings by script message (each answered with its length), "
        f"and as 1 MiB Uint8Array pieces by fetch POST to the scheme echo-floor, whose handler reads each body "
        f"into one buffer as the host reads a call's; at most 4 unanswered at a time. '{PIECES_FETCH_TEXT}' is "
        f"the same road carrying 1 MiB strings of the argument's text, which the engine turns into UTF-8 as "
        f"the host's text pieces are, where the bytes row carries bytes that already exist. '{ONE_FETCH}' sends the "
        f"32 MiB of bytes in one request, as the host's upload path does. The IPC copy floor runs once per "
        f"round, between the web views, 5 passes per piece size; its row is the best piece size's median, "
        f"both sides of each piece done in turn by one thread.",
        f"'{BEST_ROAD}': per round, the best of the echo's 32 MiB rows (one script message, pieces by script "
        f"message, pieces by fetch POST, one fetch POST); the host's two 32 MiB rows are judged as ratios to "
        f"it, and the trivial round trip as a ratio to the echo's, all from the same rounds. '{BEST_TEXT_ROAD}': "
        f"per round, the best of the echo's rows that carry a string (one script message, pieces by script "
        f"message, text pieces by fetch POST), the like-for-like baseline of the host's text argument, which "
        f"must be encoded as they are; the argument is judged against both.",
        f"'{DISK}': a plain program ({DISK_FLOOR}) writes 32 MiB of random bytes to a temporary in a folder "
        f"beside the host's, flushes it, renames it over the last one and flushes the folder, as the host's "
        f"backup_write does; the median of 3 after one unmeasured, once per round. '{ROAD_THEN_DISK}': per "
        f"round, the time of the best bare road and of that write one after the other, the bound of a host "
        f"that has a file whole before it writes it; the backup_write row is judged against it as well as "
        f"against the road alone, which no write that reaches the disk can match.",
        bound_note(samples, floor_rounds),
    ]
    iobench.write_result("bridge", measures, goals, notes, args.out)


if __name__ == "__main__":
    main()
