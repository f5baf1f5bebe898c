"""What the bridge, backup and update suites share: their command line, the
interleaved rounds, compiling their own small programs, and the JSON they
write (format in bench/README.md)."""

import argparse
import json
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import time

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
E2E = os.path.join(REPO, "tests", "e2e")
MIB = 1024 * 1024


def arguments(description, default_rounds=5):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build-dir", default="build-bench",
                        help="the folder bench/build.sh built the host into (default build-bench)")
    parser.add_argument("--rounds", type=int, default=default_rounds,
                        help="measured rounds after the warm-up round (at least 1; 5 or more for figures)")
    parser.add_argument("--out", help="write the suite's JSON here as well as to standard output")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    args.build_dir = os.path.abspath(os.path.join(REPO, args.build_dir)
                                     if not os.path.isabs(args.build_dir) else args.build_dir)
    if not os.path.isdir(args.build_dir):
        sys.exit(f"no build folder {args.build_dir}: run bench/build.sh first")
    return args


def fail(message):
    """Ends the suite with a clear message instead of a traceback."""
    sys.exit(f"{os.path.basename(sys.argv[0])}: {message}")


def need_tools(*names):
    missing = [n for n in names if not shutil.which(n)]
    if missing:
        fail(f"missing tools: {', '.join(missing)} (Debian packages in scripts/debian-packages.txt)")


def compile_program(build_dir, source, output_name, packages, language="c", extra=()):
    """Compiles one of the suites' own programs into BUILD/bench-programs, when its source is newer."""
    out_dir = os.path.join(build_dir, "bench-programs")
    os.makedirs(out_dir, exist_ok=True)
    output = os.path.join(out_dir, output_name)
    sources = [source] + [x for x in extra if x.endswith((".a", ".c", ".cpp"))]
    if os.path.exists(output) and all(os.path.getmtime(output) >= os.path.getmtime(s) for s in sources):
        return output
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages], check=True,
                           capture_output=True, text=True).stdout.split() if packages else []
    compiler = ["cc", "-std=c11"] if language == "c" else ["c++", "-std=c++20"]
    includes = [x for x in extra if x.startswith("-I")]
    rest = [x for x in extra if not x.startswith("-I")]
    command = [*compiler, "-O2", *includes, "-o", output, source, *rest, *flags]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"compiling {source} failed:\n{' '.join(command)}\n{done.stderr}")
    return output


def compile_core_program(build_dir, source, output_name):
    """A C++ program that calls the host's logic directly, linked with the build's quadrel_core."""
    library = os.path.join(build_dir, "host", "src", "lib", "libquadrel_core.a")
    if not os.path.exists(library):
        fail(f"no {library}: run bench/build.sh first")
    includes = [f"-I{os.path.join(REPO, 'host', 'src')}", f"-I{os.path.join(REPO, 'host', 'src', 'lib')}"]
    return compile_program(build_dir, source, output_name, ["glib-2.0", "gio-2.0", "libcurl", "libsodium"],
                           language="c++", extra=[*includes, library, "-pthread"])


def port_free(port, host="127.0.0.1"):
    with socket.socket() as probe:
        return probe.connect_ex((host, port)) != 0


def interleave(contenders, rounds, measure_round, log=sys.stderr):
    """Runs measure_round(contender, round) for each contender in turn (A B C A B C …),
    one warm-up round first whose figures are dropped. Each call returns
    {measure: value}; the result is {(measure, contender): [values…]}."""
    samples = {}
    for number in range(rounds + 1):
        for contender in contenders:
            started = time.monotonic()
            figures = measure_round(contender, number)
            label = "warm-up" if number == 0 else f"round {number}/{rounds}"
            shown = ", ".join(f"{m} {v:.4g}" for m, v in figures.items())
            load = os.getloadavg()[0]
            print(f"  {label} {contender}: {shown} ({time.monotonic() - started:.1f} s, load {load:.2f} "
                  f"on {os.cpu_count()} cores)", file=log, flush=True)
            if number == 0:
                continue
            for measure, value in figures.items():
                samples.setdefault((measure, contender), []).append(value)
    return samples


def machine_note():
    load = os.getloadavg()
    return (f"{platform.node()}: {os.cpu_count()} CPUs, load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
            f"at the end of the suite, kernel {platform.release()}")


def write_result(suite, measures, goals, notes, out):
    """measures: [(measure, contender, unit, better, samples)]; prints a summary on
    standard error and the JSON on standard output (and into out)."""
    document = {
        "suite": suite,
        "measures": [{"measure": m, "contender": c, "unit": u, "better": b, "samples": s}
                     for m, c, u, b, s in measures],
        "goals": goals,
        "notes": notes + [machine_note()],
    }
    medians = {(m, c): statistics.median(s) for m, c, _, _, s in measures if s}
    units = {(m, c): u for m, c, u, _, _ in measures}
    for (m, c), value in medians.items():
        samples = next(s for mm, cc, _, _, s in measures if (mm, cc) == (m, c))
        print(f"{suite}: {m} / {c}: median {value:.4g} {units[(m, c)]} "
              f"(min {min(samples):.4g}, max {max(samples):.4g}, n={len(samples)})", file=sys.stderr)
    for goal in goals:
        key = (goal["measure"], goal["contender"])
        if key not in medians:
            continue
        if "against" in goal:
            against_measure = goal.get("against_measure", goal["measure"])
            base = medians.get((against_measure, goal["against"]))
            if base:
                ratio = medians[key] / base
                if "min_ratio" in goal:
                    bound, met = f"≥ {goal['min_ratio']}", ratio >= goal["min_ratio"]
                else:
                    bound, met = f"≤ {goal['max_ratio']}", ratio <= goal["max_ratio"]
                print(f"{suite}: goal {goal['measure']}: {goal['contender']} / {goal['against']} "
                      f"({against_measure}) = {ratio:.3f} ({bound}) {'met' if met else 'NOT met'}", file=sys.stderr)
        elif "min_value" in goal:
            verdict = "met" if medians[key] >= goal["min_value"] else "NOT met"
            print(f"{suite}: goal {goal['measure']}: {medians[key]:.4g} (≥ {goal['min_value']}) {verdict}",
                  file=sys.stderr)
    text = json.dumps(document, indent=2, ensure_ascii=False)
    if out:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        with open(out, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    print(text)
