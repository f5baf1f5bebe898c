"""The program as its installer puts it on a Windows machine, looked at from outside.

What the installer writes, where, and which copies of the installed program
run; shared by the installer's and the self-update's tests. Needs the Wine
prefix and X server of scripts/test-windows.sh.
"""

import os
import shutil
import signal
import subprocess

from harness.waiting import wait_until
from test_windows_program import STARTED, WINE, registry, run_wine

IDENTIFIER = "com.orvalis.quadrel"
PRODUCT = "Quadrel"
SCHEME_KEY = r"HKCU\Software\Classes\orvalis"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
EXE = "orvalis-quadrel.exe"
UNINSTALLER = "desinstalar.exe"


def in_this_prefix(pid):
    """Whether the process runs in this test's Wine prefix: another run beside
    this one installs the same program at the same Windows path in its own."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            variables = f.read().split(b"\0")
    except OSError:
        return False
    return ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode() in variables


def windows_to_unix(path):
    status, output = run_wine("winepath", "-u", path)
    if status != 0:
        raise AssertionError(f"winepath -u {path}: {output}")
    return output.strip()


def shell_folder(variable):
    status, output = run_wine("cmd", "/c", f"echo %{variable}%")
    if status != 0:
        raise AssertionError(f"%{variable}%: {output}")
    return output.strip()


class Installation:
    """The per-user installation's places, in Windows and in Unix spelling."""

    def __init__(self):
        self.folder = shell_folder("LOCALAPPDATA") + rf"\Programs\{PRODUCT}"
        self.exe = self.folder + "\\" + EXE
        self.uninstaller = self.folder + "\\" + UNINSTALLER
        self.shortcut = shell_folder("APPDATA") + rf"\Microsoft\Windows\Start Menu\Programs\{PRODUCT}.lnk"
        self.unix_folder = windows_to_unix(self.folder)
        self.unix_shortcut = windows_to_unix(self.shortcut)

    def files(self):
        return sorted(os.listdir(self.unix_folder)) if os.path.isdir(self.unix_folder) else []

    def file_bytes(self, name):
        with open(os.path.join(self.unix_folder, name), "rb") as f:
            return f.read()

    def running(self):
        """Linux PIDs of the processes running the installed program.

        Wine gives a Windows process the program's Windows path as its command line.
        """
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    first = f.read().split(b"\0")[0].decode(errors="replace").strip()
            except OSError:
                continue
            if first.lower() == self.exe.lower() and in_this_prefix(entry):
                found.append(int(entry))
        return found

    def end_running(self):
        """Ends the installed program's processes (the tests started them all) and waits for them to go."""
        for pid in self.running():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_until(lambda: not self.running(), STARTED, "the installed program has ended")

    def leftovers(self):
        """What of the installation is still there, by name: empty once it is all gone."""
        left = []
        if os.path.exists(self.unix_folder):
            left.append(f"folder {self.folder}: {self.files()}")
        if os.path.exists(self.unix_shortcut):
            left.append(f"shortcut {self.shortcut}")
        for key in (SCHEME_KEY, UNINSTALL_KEY):
            if registry(key) is not None:
                left.append(f"key {key}")
        if registry(RUN_KEY, IDENTIFIER) is not None:
            left.append(f"value {IDENTIFIER} of {RUN_KEY}")
        return left

    def uninstall(self):
        """Runs the uninstaller silently and waits until it has taken everything away.

        The uninstaller starts a copy of itself from the temporary folder and
        ends at once, so its end says nothing: what is left does.
        """
        if os.path.exists(os.path.join(self.unix_folder, UNINSTALLER)):
            status, output = run_wine(self.uninstaller, "/S")
            if status != 0:
                raise AssertionError(f"the uninstaller ended with {status}: {output}")
        wait_until(lambda: not self.leftovers(), STARTED, "the uninstaller leaves nothing behind")


    def clear(self):
        """A machine where the program never was: what other tests' programs
        wrote (the scheme, the Run value) and any earlier installation go."""
        self.end_running()
        if os.path.exists(os.path.join(self.unix_folder, UNINSTALLER)):
            self.uninstall()
        for key in (SCHEME_KEY, UNINSTALL_KEY):
            run_wine("reg", "delete", key, "/f")
        run_wine("reg", "delete", RUN_KEY, "/v", IDENTIFIER, "/f")
        shutil.rmtree(self.unix_folder, True)
        if os.path.exists(self.unix_shortcut):
            os.unlink(self.unix_shortcut)
        if self.leftovers():
            raise AssertionError(f"the machine could not be cleared: {self.leftovers()}")


def run_installer(installer, *args, log=None):
    """Starts the installer; the Popen, to wait for."""
    return subprocess.Popen([WINE, installer, *args], stdout=log or subprocess.DEVNULL, stderr=subprocess.STDOUT)
