#!/usr/bin/python3
"""Profiling launches by hand: the launch suite's loopback service and session,
one program at a time, with time marks from the program and its engine
processes (marks.c, preloaded), an optional wrapper (strace, perf) and extra
environment. Not a suite: it measures nothing for the table.

    bench/profile/launch_profile.py --build-dir build-bench --rounds 3 \
        --contender host:kept --contender floor --out /tmp/profile \
        [--env WEBKIT_DEBUG=Loading,Process] [--wrap 'strace -f -ttt -o {out}/{name}.strace']

Contenders: host (build-dir/host/orvalis-quadrel), floor (bare_window with the
renderer the host chooses on a machine without a render node), or
NAME=COMMAND for another program ("{url}" is the web application's address; a
NAME starting with "floor" gets the floor's environment and owns no bus name).
":kept" after a contender keeps its home folders between launches (made by an
unmeasured launch first); --kept does so for all. They are launched
interleaved, round after round. Each launch writes
{out}/<round>-<contender>.marks (raw lines) and
{out}/<round>-<contender>.timeline (marks and the service's arrivals, ms after
exec, sorted); a summary of chosen marks per contender is printed at the end.
"""

import argparse
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "bench", "suites"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import launch  # noqa: E402
from harness.processes import my_children, reap, stop_refs  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

# Marks summarised per contender: (label, regular expression on the mark's text).
SUMMARY = [
    ("main (preload constructor)", r"^process-start .*(orvalis-quadrel|bare_window) "),
    ("gtk_init", r"^gtk_init(_check)? begin"),
    ("first load_uri begin", r"^load_uri begin"),
    ("first load_uri end", r"^load_uri end"),
    ("network process start", r"^process-start .*WebKitNetworkProcess "),
    ("web process start", r"^process-start .*WebKitWebProcess "),
    ("GET /api/version", r"^service GET /api/version"),
    ("GET /desktop/latest.json", r"^service GET /desktop/latest.json"),
    ("GET /", r"^service GET /$"),
    ("POST /painted", r"^service POST /painted"),
]


def build_marks(out):
    target = os.path.join(out, "marks.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", target, os.path.join(HERE, "marks.c"), "-ldl"],
                   check=True, timeout=120)
    return target


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--contender", action="append", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--kept", action="store_true", help="the same home folders at every launch "
                        "(made by one unmeasured launch first)")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for every launch")
    parser.add_argument("--wrap", default="", help="command put before the program; {out} and {name} "
                        "are replaced by the output folder and <round>-<contender>")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds to let run after the paint")
    parser.add_argument("--mark", action="append", default=[], help="LABEL=REGEX, another mark to summarise")
    args = parser.parse_args(argv)

    build_dir = os.path.abspath(args.build_dir)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    marks_so = build_marks(out)
    floor = launch.build_floor(build_dir)
    summary = SUMMARY + [tuple(m.split("=", 1)) for m in args.mark]
    contenders = []
    kept = set()
    for spec in args.contender:
        # NAME:kept keeps that contender's home folders between launches.
        keep = args.kept or spec.endswith(":kept")
        spec = spec.removesuffix(":kept")
        if spec == "host":
            name, argv_, env_ = "host", [os.path.join(build_dir, "host", "orvalis-quadrel")], {}
        elif spec == "floor":
            name, argv_, env_ = "floor", [floor, launch.APP_URL], {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
        elif "=" in spec:
            # NAME=COMMAND: another program ("{url}" is the web application's
            # address); a NAME starting with "floor" owns no bus name.
            name, command = spec.split("=", 1)
            argv_ = [a.replace("{url}", launch.APP_URL) for a in shlex.split(command)]
            argv_[0] = os.path.abspath(argv_[0])
            env_ = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"} if name.startswith("floor") else {}
        else:
            parser.error(f"unknown contender {spec}")
        if keep:
            name += "-kept"
            kept.add(name)
        contenders.append((name, argv_, env_))
    extra = dict(e.split("=", 1) for e in args.env)

    scratch = tempfile.mkdtemp(prefix="quadrel-profile-")
    homes = {}
    figures = {}  # contender -> label -> [ms]
    try:
        service = launch.Service(launch.nothing_newer_manifest(build_dir, scratch))
        with Session(name="profile-launch", notifications=False) as session:
            first_round = 0 if kept else 1
            for round_number in range(first_round, args.rounds + 1):
                for name, argv_, env_ in contenders:
                    if round_number == 0 and name not in kept:
                        continue
                    tag = f"{round_number}-{name}"
                    if name in kept and name in homes:
                        root = homes[name]
                        env = {v: os.path.join(root, n) for v, n in launch.HOME_FOLDERS}
                    else:
                        root = tempfile.mkdtemp(prefix=f"{name}-", dir=scratch)
                        env = launch.fresh_homes(root)
                        homes[name] = root
                    env.update(env_)
                    env.update(extra)
                    marks = os.path.join(out, f"{tag}.marks")
                    if os.path.exists(marks):
                        os.unlink(marks)
                    env["QUADREL_MARKS"] = marks
                    env["LD_PRELOAD"] = marks_so
                    wrap = [w.replace("{out}", out).replace("{name}", tag) for w in shlex.split(args.wrap)]
                    command = wrap + argv_
                    if not name.startswith("floor"):
                        wait_until(lambda: session.bus.owner_pid(launch.APP_ID) is None, 10, "bus name free")
                    before = {ref.pid for ref in my_children()}
                    load = os.getloadavg()[0]
                    t0 = time.monotonic()
                    program = session.launch(command[0], command[1:], extra_env=env)
                    try:
                        wait_until(lambda: service.first(t0, "POST", "/painted"), launch.PAINT_TIMEOUT,
                                   f"{tag} painted")
                        time.sleep(args.settle)
                    finally:
                        strays = launch.escaped(program, before)
                        program.stop()
                        stop_refs(strays)
                        reap(my_children())
                        session.programs.remove(program)
                    lines = []
                    for at, method, path in service.since(t0):
                        lines.append(((at - t0) * 1000, f"service {method} {path}", "", ""))
                    pids = {}
                    with open(marks, errors="replace") as f:
                        for raw in f:
                            parts = raw.rstrip("\n").split(" ", 3)
                            if len(parts) < 4:
                                continue
                            at, pid, tid, what = float(parts[0]), parts[1], parts[2], parts[3]
                            if what.startswith("process-start"):
                                pids[pid] = os.path.basename(what.split(" ")[1])
                            lines.append((at - t0 * 1000, what, pid, tid))
                    lines.sort(key=lambda line: line[0])
                    with open(os.path.join(out, f"{tag}.timeline"), "w") as f:
                        f.write(f"# load average {load:.2f} at the start\n")
                        for at, what, pid, tid in lines:
                            who = f"{pids.get(pid, '')}:{pid}/{tid}" if pid else "service"
                            f.write(f"{at:9.1f}  {who:32}  {what}\n")
                    if round_number == 0:
                        continue
                    found = figures.setdefault(name, {})
                    for label, pattern in summary:
                        for at, what, pid, tid in lines:
                            if re.search(pattern, what):
                                found.setdefault(label, []).append(at)
                                break
                    painted = found.get("POST /painted", [float("nan")])[-1]
                    print(f"round {round_number} {name}: painted {painted:.0f} ms, load {load:.2f}",
                          file=sys.stderr)
        service.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{os.cpu_count()} CPUs, load average at the end {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    for name, found in figures.items():
        print(f"== {name}: medians of {args.rounds} (ms after exec), min-max")
        for label, _ in summary:
            values = found.get(label)
            if values:
                print(f"  {label:40} {statistics.median(values):8.1f}   {min(values):.0f}-{max(values):.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
