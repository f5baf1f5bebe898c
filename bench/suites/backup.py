#!/usr/bin/env python3
"""Backup suite: backup_write of a 256 MiB file that is already up to date.

Contenders, interleaved per round after a warm-up round that fills the page
cache:
- cmp: `cmp -s` of the target against a second copy of the same bytes (two
  files read, nothing written): the floor the command is held to.
- backup_write (text): the command with the content as text, as a page sends
  a text file: it finds the target holds these bytes and writes nothing.
- backup_write (binary): the same content as Base64, decoded first, as a page
  sends a binary file.

The command runs in bench/programs/backup_unchanged.cpp, linked with the
build's quadrel_core, and is timed around the call alone (the page's side of
the transfer is the bridge suite's business). Figures are wall-clock seconds:
every file is in the page cache after the warm-up, so both contenders are
bound by memory and CPU, and the wall time is what the page waits for; the
CPU seconds are recorded beside them.

Standalone: /usr/bin/python3 bench/suites/backup.py --build-dir build-bench --rounds 5 --out FILE
"""

import base64
import os
import resource
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
import iobench  # noqa: E402

SIZE = 256 * iobench.MIB
CMP = "cmp"
TEXT = "backup_write (text)"
BINARY = "backup_write (binary)"
WALL = "unchanged 256 MiB file, wall"
CPU = "unchanged 256 MiB file, CPU"
TIMEOUT = 300


def children_cpu():
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    return use.ru_utime + use.ru_stime


def make_content(path):
    """256 MiB of printable text (Base64 of random bytes), so that the same
    bytes are a valid text argument and, Base64-encoded, a binary one."""
    with open(path, "wb") as out:
        written = 0
        while written < SIZE:
            piece = base64.b64encode(secrets.token_bytes(3 * iobench.MIB))[: SIZE - written]
            out.write(piece)
            written += len(piece)


def main():
    args = iobench.arguments(__doc__.splitlines()[0])
    iobench.need_tools("cmp", "c++", "pkg-config")
    program = iobench.compile_core_program(
        args.build_dir, os.path.join(iobench.REPO, "bench", "programs", "backup_unchanged.cpp"), "backup_unchanged")

    # Below the build folder: a real disk (this suite says so in its notes
    # rather than trusting /tmp, which may be a tmpfs).
    work = tempfile.mkdtemp(prefix="backup-", dir=args.build_dir)
    try:
        source = os.path.join(work, "source.txt")
        root = os.path.join(work, "root")
        rel = "pasta/arquivo.txt"
        target = os.path.join(root, rel)
        make_content(source)
        os.makedirs(os.path.dirname(target))
        shutil.copyfile(source, target)
        mtime = os.stat(target).st_mtime_ns

        def measure_round(contender, number):
            if contender == CMP:
                cpu_before = children_cpu()
                started = time.monotonic()
                done = subprocess.run(["cmp", "-s", source, target], timeout=TIMEOUT)
                wall = time.monotonic() - started
                cpu = children_cpu() - cpu_before
                if done.returncode != 0:
                    iobench.fail(f"cmp found the files different (status {done.returncode})")
            else:
                mode = "text" if contender == TEXT else "binary"
                done = subprocess.run([program, root, rel, source, mode], capture_output=True, text=True,
                                      timeout=TIMEOUT)
                if done.returncode != 0:
                    iobench.fail(f"{program} {mode}: status {done.returncode}: {done.stderr.strip()}")
                wall_text, cpu_text, answer = done.stdout.split()
                if answer != "false":
                    iobench.fail(f"backup_write ({mode}) rewrote a file that already held its bytes")
                wall, cpu = float(wall_text), float(cpu_text)
            if os.stat(target).st_mtime_ns != mtime:
                iobench.fail("the unchanged target was modified")
            return {WALL: wall, CPU: cpu}

        samples = iobench.interleave([CMP, TEXT, BINARY], args.rounds, measure_round)
        fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    measures = [(m, c, "s", "lower", s) for (m, c), s in sorted(samples.items())]
    goals = [{"measure": WALL, "contender": c, "against": CMP, "max_ratio": 1.2} for c in (TEXT, BINARY)]
    notes = [
        f"Files in a folder below {args.build_dir} (file system type {fs or 'unknown'}), in the page cache after "
        "the warm-up round; wall time is the measure (CPU recorded beside it, same story when nothing waits "
        "for the disk).",
        "cmp reads both files; backup_write reads the target and compares it with the bytes it was given. "
        "backup_write is timed around the call alone (decoding included in binary mode); cmp as a whole process.",
    ]
    iobench.write_result("backup", measures, goals, notes, args.out)


if __name__ == "__main__":
    main()
