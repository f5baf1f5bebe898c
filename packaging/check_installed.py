#!/usr/bin/python3
"""After the package is installed: a room link opened with xdg-open starts the
installed program, and the entry that program writes for itself in the
user's applications folder is the packaged one, byte for byte.

Runs on a private X server and session bus with fresh home folders (the
end-to-end harness), so the link reaches the program only through the
system-wide desktop entry the package installed. Usage:
    check_installed.py <installed executable> <packaged desktop entry>
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import Session, wait_until  # noqa: E402
from harness.processes import ProcessRef, descendants, stop_refs  # noqa: E402

LINK = "orvalis://room/abc-123"
APP_ID = "com.orvalis.quadrel"
# Far beyond what a healthy program needs on a loaded machine.
DEADLINE = 60


def processes_of(executable):
    """PIDs whose executable is the installed program."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == executable:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def arguments(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def main():
    executable, packaged_entry = sys.argv[1], sys.argv[2]
    if processes_of(executable):
        sys.exit(f"{executable} is already running; this check must start it itself")
    with open(packaged_entry, "rb") as f:
        packaged = f.read()

    with Session("package", notifications=True) as session:
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/orvalis"],
                                 env=session.env, capture_output=True, text=True, timeout=DEADLINE)
        if handler.stdout.strip() != APP_ID + ".desktop":
            sys.exit(f"xdg-mime names {handler.stdout.strip()!r} as the orvalis link handler "
                     f"(stderr: {handler.stderr.strip()!r})")
        print(f"check_installed: xdg-mime: the orvalis link handler is {handler.stdout.strip()}")

        opener = session.launch("xdg-open", [LINK])
        started = []
        try:
            started = wait_until(lambda: [p for p in processes_of(executable) if arguments(p)[1:] == [LINK]],
                                 DEADLINE, f"xdg-open {LINK} starts {executable} with the link")
            print(f"check_installed: xdg-open started {executable} {LINK} (pid {started[0]})")

            user_entry = os.path.join(session.data_home, "applications", APP_ID + ".desktop")

            def written():
                try:
                    with open(user_entry, "rb") as f:
                        return f.read()
                except FileNotFoundError:
                    return None

            renewed = wait_until(written, DEADLINE, f"the program writes {user_entry}")
            if renewed != packaged:
                sys.exit("the entry the program writes differs from the packaged one:\n"
                         f"--- packaged\n{packaged.decode()}--- written at start\n{renewed.decode()}")
            print("check_installed: the entry the program renews at start is the packaged one")
        finally:
            for pid in started or processes_of(executable):
                stop_refs([ProcessRef(pid)] + descendants(pid)[::-1])
            opener.stop()


if __name__ == "__main__":
    main()
