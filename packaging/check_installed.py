"""After the package is installed, on a private X server and session bus (the
end-to-end harness), with the home folders in a state folder that outlives
one run, so that what one run leaves behind is what the next one finds:

    check_installed.py run <executable> <packaged entry> <state> <release> <service>
        The program, run as the user running this (root in make test-package),
        with a newer signed version offered by the reference service: it
        neither checks nor installs it (the file and dpkg's checksums stay as
        they are), and the per-user entry an older version of the package's
        program wrote is deleted, not renewed; no link handler, no icons.
    check_installed.py link <executable> <packaged entry> <state>
        An entry left by a per-user copy that is gone hides the package's
        until the packaged program has run once; after that, a room link
        opened with xdg-open starts the installed program.
"""

import json
import os
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import Session, wait_until  # noqa: E402
from harness.processes import ProcessRef, descendants, stop_refs  # noqa: E402

LINK = "orvalis://room/abc-123"
APP_ID = "com.orvalis.quadrel"
SERVICE = "http://localhost:3001"
MANIFEST = "/desktop/latest.json"
HEALTH = "/api/version"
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


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


class State:
    """The user's folders, kept in one folder across runs."""

    def __init__(self, root):
        self.home = os.path.join(root, "home")
        self.config_home = os.path.join(root, "config")
        self.data_home = os.path.join(root, "data")
        for folder in (self.home, self.config_home, self.data_home):
            os.makedirs(folder, exist_ok=True)
        self.entry = os.path.join(self.data_home, "applications", APP_ID + ".desktop")
        self.mimeapps = os.path.join(self.config_home, "mimeapps.list")
        self.icons = os.path.join(self.data_home, "icons")

    def use_in(self, session):
        session.env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.config_home,
                            "XDG_DATA_HOME": self.data_home})


def stop(executable, started):
    for pid in started or processes_of(executable):
        stop_refs([ProcessRef(pid)] + descendants(pid)[::-1])


def requests(path):
    with urllib.request.urlopen(SERVICE + "/test/events", timeout=10) as answer:
        return [e for e in json.loads(answer.read()) if e["kind"] == "request" and e["path"] == path]


def dpkg_verify():
    result = subprocess.run(["dpkg", "-V", "quadrel"], capture_output=True, text=True, timeout=DEADLINE)
    return result.returncode, result.stdout + result.stderr


def run_with_update_offered(executable, packaged_entry, state, release, service_binary):
    packaged = read(packaged_entry)
    installed = read(executable)
    # What versions before this rule left: their own entry in the user's
    # folder, byte for byte the package's, and the user's default for links.
    write(state.entry, packaged)
    mimeapps = b"[Default Applications]\nx-scheme-handler/orvalis=" + APP_ID.encode() + b".desktop\n"
    write(state.mimeapps, mimeapps)
    with Session("package-update", notifications=True) as session:
        state.use_in(session)
        service = session.launch(service_binary, ["--port", "3001", "--updates-dir", release])
        wait_until(lambda: "listening on" in service.stdout() or not service.running(), DEADLINE,
                   "the reference service listens")
        if not service.running():
            sys.exit(f"the reference service did not start: {service.stderr()}")
        program = session.launch(executable)
        try:
            wait_until(lambda: read(state.entry) is None, DEADLINE,
                       f"the packaged program deletes the stale {state.entry}")
            print(f"check_installed: the packaged program deleted the per-user entry an older version wrote")
            # The probe follows the start-up phase, in which an update would
            # have been installed and the program restarted.
            wait_until(lambda: requests(HEALTH), DEADLINE, "the program probes the service")
            if not program.running():
                sys.exit(f"the program ended: {program.stderr()}")
            if requests(MANIFEST):
                sys.exit("the packaged program asked for the update manifest")
            print("check_installed: the program reached the service and never asked for the update manifest")
            if read(executable) != installed:
                sys.exit(f"{executable} was replaced")
            status, said = dpkg_verify()
            if status != 0 or said.strip():
                sys.exit(f"dpkg -V quadrel: status {status}: {said}")
            print(f"check_installed: {executable} unchanged, dpkg -V quadrel reports nothing")
            if read(state.mimeapps) != mimeapps:
                sys.exit(f"{state.mimeapps} was rewritten: {read(state.mimeapps)!r}")
            if os.path.exists(state.icons):
                sys.exit(f"the packaged program wrote icons into {state.icons}")
            if read(state.entry) is not None:
                sys.exit(f"the packaged program wrote {state.entry} again")
            print("check_installed: no per-user entry, link handler or icons written")
        finally:
            stop(executable, [program.pid] if program.running() else [])


def open_link(executable, packaged_entry, state):
    gone = os.path.join(state.home, ".local", "bin", "orvalis-quadrel")
    packaged = read(packaged_entry).decode()
    # An earlier per-user copy's own entry, the copy since deleted.
    write(state.entry, packaged.replace(f"Exec={executable} %u", f"Exec={gone} %u").encode())
    with Session("package-link", notifications=True) as session:
        state.use_in(session)
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/orvalis"],
                                 env=session.env, capture_output=True, text=True, timeout=DEADLINE)
        if handler.stdout.strip() != APP_ID + ".desktop":
            sys.exit(f"xdg-mime names {handler.stdout.strip()!r} as the orvalis link handler "
                     f"(stderr: {handler.stderr.strip()!r})")
        print(f"check_installed: xdg-mime: the orvalis link handler is {handler.stdout.strip()}")

        first = session.launch(executable)
        try:
            wait_until(lambda: read(state.entry) is None, DEADLINE,
                       f"the packaged program deletes {state.entry}, whose program is gone")
            print("check_installed: the entry of a per-user copy that is gone was deleted")
        finally:
            stop(executable, [first.pid] if first.running() else [])

        opener = session.launch("xdg-open", [LINK])
        started = []
        try:
            started = wait_until(lambda: [p for p in processes_of(executable) if arguments(p)[1:] == [LINK]],
                                 DEADLINE, f"xdg-open {LINK} starts {executable} with the link")
            print(f"check_installed: xdg-open started {executable} {LINK} (pid {started[0]})")
        finally:
            stop(executable, started)
            opener.stop()
    if read(state.entry) is not None or os.path.exists(state.icons):
        sys.exit("the packaged program wrote a per-user entry or icons")


def main():
    mode, executable, packaged_entry, state = sys.argv[1:5]
    if processes_of(executable):
        sys.exit(f"{executable} is already running; this check must start it itself")
    if mode == "run":
        run_with_update_offered(executable, packaged_entry, State(state), sys.argv[5], sys.argv[6])
    elif mode == "link":
        open_link(executable, packaged_entry, State(state))
    else:
        sys.exit(f"unknown mode {mode!r}")


if __name__ == "__main__":
    main()
