"""The Windows installer under Wine: what it installs, how it runs, and its uninstaller.

Run by make test-windows (scripts/test-windows.sh), which provides the Wine
prefix and the X server:
    test_windows_installer.py <installer.exe> <its version> <the program it packs> <the loader it packs>
                              <shortcut_probe.exe> <window_probe.exe>
The installer under test packs the stand-in engine as its loader, so that the
installed program runs under Wine.
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import test_windows_program as windows  # noqa: E402
from harness.waiting import holds_throughout, wait_until  # noqa: E402
from installed import (EXE, IDENTIFIER, RUN_KEY, SCHEME_KEY, UNINSTALL_KEY, UNINSTALLER,  # noqa: E402
                       Installation, run_installer)
from test_windows_program import STARTED, registry, run_wine  # noqa: E402

INSTALLER = VERSION = PROGRAM = LOADER = SHORTCUT_PROBE = None


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def shortcut(path):
    status, output = run_wine(SHORTCUT_PROBE, path)
    if status != 0:
        raise AssertionError(f"shortcut_probe {path} ended with {status}: {output}")
    return dict(line.split("=", 1) for line in output.splitlines() if "=" in line)


class Installer(unittest.TestCase):
    def setUp(self):
        self.installation = Installation()
        self.installation.clear()
        self.addCleanup(self.installation.clear)

    def install(self, *args):
        installer = run_installer(INSTALLER, *args)
        self.assertEqual(installer.wait(timeout=STARTED), 0, f"the installer {args} ends with 0")

    def test_silent_install_puts_everything_in_place_and_the_uninstaller_takes_it_all_away(self):
        self.install("/S")
        where = self.installation
        self.assertEqual(where.files(), sorted([EXE, "WebView2Loader.dll", UNINSTALLER]))
        self.assertEqual(where.file_bytes(EXE), file_bytes(PROGRAM))
        self.assertEqual(where.file_bytes("WebView2Loader.dll"), file_bytes(LOADER))
        self.assertEqual(where.running(), [], "a silent install starts nothing")

        # The link scheme, as the program writes it itself.
        self.assertIn("URL Protocol", registry(SCHEME_KEY, "URL Protocol"))
        self.assertIn(f'"{where.exe}" "%1"', registry(SCHEME_KEY + r"\shell\open\command"))
        self.assertIn(f'"{where.exe}",0', registry(SCHEME_KEY + r"\DefaultIcon"))
        # The entry the system's list of programs shows and uninstalls with.
        entry = registry(UNINSTALL_KEY)
        for name, value in [("DisplayName", "Quadrel"), ("DisplayVersion", VERSION),
                            ("UninstallString", f'"{where.uninstaller}"'),
                            ("QuietUninstallString", f'"{where.uninstaller}" /S'), ("InstallLocation", where.folder)]:
            self.assertRegex(entry, rf"(?m)^\s+{name}\s+REG_SZ\s+{re.escape(value)}\s*$")

        link = shortcut(where.shortcut)
        self.assertEqual(link["target"], where.exe)
        with self.subTest("the shortcut's application identity"):
            if not link["identity"]:
                self.skipTest("this Wine keeps no property of a shortcut in its file; real Windows does")
            self.assertEqual(link["identity"], IDENTIFIER)

        # Started the way a user starts it: from the Start menu's shortcut.
        status, output = run_wine("start", where.shortcut)
        self.assertEqual(status, 0, output)
        wait_until(where.running, STARTED, "the installed program runs")
        wait_until(lambda: (s := windows.probe("state")) and s["visible"] == 1, STARTED, "its window is shown")

        # "Iniciar com o Windows" as the program writes it.
        status, output = run_wine("reg", "add", RUN_KEY, "/v", IDENTIFIER,
                                  "/d", f'"{where.exe}" --minimized', "/f")
        self.assertEqual(status, 0, output)
        left = where.leftovers()
        self.assertEqual(len(left), 5, left)

        # While the program runs, the uninstaller takes nothing away. Run in
        # place (_?=), it is the process that uninstalls, and its status is seen.
        status, output = run_wine(where.uninstaller, "/S", f"_?={where.folder}")
        self.assertNotEqual(status, 0, output)
        self.assertEqual(where.leftovers(), left)
        self.assertEqual(where.files(), sorted([EXE, "WebView2Loader.dll", UNINSTALLER]))

        where.end_running()
        where.uninstall()
        self.assertEqual(where.leftovers(), [])

    def test_passive_install_asks_nothing_starts_the_program_and_waits_for_the_copy_it_replaces(self):
        where = self.installation
        # On a machine without the program: no question, and the program runs.
        self.install("/passive")
        first = wait_until(where.running, STARTED, "the passive install starts the installed program")
        wait_until(lambda: windows.probe("state"), STARTED, "its window exists")

        # Over the running copy, as an update does: the installer waits for it.
        installer = run_installer(INSTALLER, "/passive")
        self.addCleanup(lambda: installer.poll() is None and installer.kill())
        holds_throughout(lambda: installer.poll() is None and where.running() == first, 5,
                         "the installer waits while the installed copy runs")
        where.end_running()
        self.assertEqual(installer.wait(timeout=STARTED), 0)
        second = wait_until(where.running, STARTED, "the installer starts the program it installed")
        self.assertNotEqual(second, first)
        self.assertEqual(where.file_bytes(EXE), file_bytes(PROGRAM))


if __name__ == "__main__":
    INSTALLER, VERSION, PROGRAM, LOADER, SHORTCUT_PROBE, windows.PROBE = sys.argv[1:7]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[7:])
