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

Standalone: /usr/bin/python3 bench/suites/bridge.py --build-dir build-bench --rounds 5 --out FILE
"""

import json
import os
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
import iobench  # noqa: E402

sys.path.insert(0, iobench.E2E)
from harness import Session, wait_until  # noqa: E402
from pages import PageServer  # noqa: E402

ORIGIN_PORT = 47801
ORIGIN = f"http://127.0.0.1:{ORIGIN_PORT}"
QUADREL = "quadrel"
ECHO = "bare WebKit echo"
TRIVIAL = "trivial round trip"
ARGUMENT = "32 MiB argument into a command body"
WRITE = "32 MiB backup_write page to disk"
# Host start, boot page, update check and probe, then the page's own work.
ROUND_TIMEOUT = 240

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

async function run(step) {
  const result = {contender: host ? 'quadrel' : 'echo'};
  if (!host && !echo) throw new Error('neither the host interface nor the echo handler is here');

  for (let i = 0; i < TRIVIAL_WARM; i++) await trivial();
  const [total] = await timed(async () => { for (let i = 0; i < TRIVIAL_CALLS; i++) await trivial(); });
  result.trivial_ms = total / TRIVIAL_CALLS;

  const encoded = base64(randomBytes(BULK));
  const text = encoded.slice(0, BULK);
  const argumentTimes = [];
  for (let i = 0; i <= BULK_TIMED; i++) {
    const [ms, outcome] = await timed(() => bulkArgument(text));
    if (i > 0) argumentTimes.push(ms);
    result.argument_outcome = outcome;
  }
  result.argument_mib_s = 32 / (median(argumentTimes) / 1000);

  if (host) {
    const writeTimes = [];
    for (let i = 0; i <= BULK_TIMED; i++) {
      // A different first byte each time: every call really replaces the file.
      const data = 'ABCD'[i] + encoded.slice(1);
      const [ms, written] = await timed(() => host.invoke('backup_write',
          {root: ROOT, rel: 'bridge/write.bin', data, binary: true}));
      if (written !== true) throw new Error('backup_write answered ' + JSON.stringify(written));
      if (i > 0) writeTimes.push(ms);
    }
    result.write_mib_s = 32 / (median(writeTimes) / 1000);
  }
  return result;
}

window.addEventListener('load', async () => {
  const step = await nextStep();
  try { await report(step, await run(step)); }
  catch (error) { await report(step, {error: String(error && error.stack || error)}); }
});
</script>"""


def main():
    args = iobench.arguments(__doc__.splitlines()[0])
    host = os.path.join(args.build_dir, "host", "orvalis-quadrel")
    if not os.access(host, os.X_OK):
        iobench.fail(f"no host at {host}: run bench/build.sh first")
    if not iobench.port_free(ORIGIN_PORT):
        iobench.fail(f"port {ORIGIN_PORT} (the benchmarks' service origin) is taken by another program")
    echo = iobench.compile_program(args.build_dir, os.path.join(iobench.REPO, "bench", "floor", "echo_window.c"),
                                   "echo_window", ["gtk+-3.0", "webkit2gtk-4.1"])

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
    try:
        with Session(name="bench-bridge", notifications=True) as session:
            def measure_round(contender, number):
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
                rounds_done[0] += 1
                return figures

            samples = iobench.interleave([QUADREL, ECHO], args.rounds, measure_round)
    finally:
        server.close()
        shutil.rmtree(root, ignore_errors=True)

    units = {TRIVIAL: ("ms", "lower"), ARGUMENT: ("MiB/s", "higher"), WRITE: ("MiB/s", "higher")}
    measures = [(m, c, *units[m], s) for (m, c), s in sorted(samples.items())]
    goals = [
        {"measure": TRIVIAL, "contender": QUADREL, "against": ECHO, "max_ratio": 1.2},
        {"measure": ARGUMENT, "contender": QUADREL, "min_value": 250},
        {"measure": WRITE, "contender": QUADREL, "min_value": 250},
    ]
    notes = [
        f"Each round starts each contender afresh and loads {ORIGIN}/ from a loopback server; the page times "
        f"{calls} sequential trivial calls after 50 unmeasured ones (the figure is their mean), and the "
        "32 MiB measures as the median of 3 after one unmeasured call.",
        "trivial round trip: quadrel calls chamar_atencao (its window is focused, so nothing happens); "
        "the echo answers the small object itself.",
        f"32 MiB argument: quadrel's backup_write gets 32 MiB of text for a missing folder and refuses it "
        f"({outcomes.get(QUADREL)!r}); the echo gets the same JSON text and answers its length.",
        "Calls of 256 KiB and more travel by the host's upload path (one fetch POST on its own scheme); "
        "smaller ones, the trivial round trip included, by script message. The bare echo's 32 MiB figure is "
        "the script-message transport itself, so it bounds what the host's message path could reach.",
        "32 MiB backup_write: Base64 of 32 MiB of random bytes (made by the page before the clock starts), "
        f"binary, replacing a file of the same size in a folder below {args.build_dir} (a disk, not a tmpfs), "
        "flushed before the rename; MiB/s of decoded bytes.",
    ]
    iobench.write_result("bridge", measures, goals, notes, args.out)


if __name__ == "__main__":
    main()
