"""The Windows program's page settings under Wine, through the stand-in engine:
the zoom, the spelling languages, the pages' colour scheme and the profile
kept from one run to the next.

Run by make test-windows (scripts/test-windows.sh), which provides the Wine
prefix and a private X server:
    test_windows_page_settings.py <program beside the stand-in engine> <window_probe.exe>
The stand-in engine records what the program set (its zoom factor, the
environment's options, the profile's colour scheme, the user data folder
and its access list) and raises, when the test asks, the accelerator keys
with the modifiers held, the engine's own Ctrl + wheel and a login kept in
the user data folder (tests/windows/webview_standin/zoom.h, perfil.h).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.waiting import wait_until  # noqa: E402
from failure_logs import print_logs_if_failed  # noqa: E402
import test_windows_page as page  # noqa: E402
from test_windows_page import BOOT_URL, SERVICE, STARTED, WINE, windows_path  # noqa: E402

# Virtual keys: "=" / "+", numeric pad "+", "-", numeric pad "-", "0", numeric pad "0".
VK = dict(plus=0xBB, add=0x6B, minus=0xBD, subtract=0x6D, zero=0x30, numpad0=0x60)
FOLDER = r"(?i)^C:\\users\\[^\\]+\\AppData\\Local\\com\.orvalis\.quadrel\\WebView2$"


class Harness(unittest.TestCase):
    """The program beside the stand-in, its record and its control file."""

    def setUp(self):
        self.logs = tempfile.mkdtemp(prefix="quadrel-windows-settings.")
        self.addCleanup(shutil.rmtree, self.logs, True)
        self.addCleanup(print_logs_if_failed, self, self.logs)
        self.record = os.path.join(self.logs, "standin-calls.txt")
        self.control = os.path.join(self.logs, "standin-control.txt")
        open(self.control, "w").close()
        self.service = page.Service(os.path.join(self.logs, "service.log"))
        self.addCleanup(self.service.close)

    def start(self, *args, record=None, **env):
        if record:
            # A run of its own: its record, and a control file it has not yet read.
            self.record = os.path.join(self.logs, record)
            self.control = os.path.join(self.logs, "control-" + record)
            open(self.control, "w").close()
        env = dict(os.environ, QUADREL_STANDIN_LOG=windows_path(self.record),
                   QUADREL_STANDIN_CONTROL=windows_path(self.control), **env)
        log = open(os.path.join(self.logs, "program.log"), "ab")
        self.addCleanup(log.close)
        process = subprocess.Popen([WINE, page.PROGRAM, *args], stdout=log, stderr=subprocess.STDOUT, env=env)
        self.addCleanup(self.stop, process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=STARTED)
        wait_until(lambda: page.probe("state") is None, STARTED, "the program's window is gone")

    records = page.WindowsPage.records
    arguments = page.WindowsPage.arguments
    wait_record = page.WindowsPage.wait_record
    drive = page.WindowsPage.drive

    def recorded(self, call):
        """The arguments of the last call to `call`, once there is one."""
        return wait_until(lambda: (found := self.arguments(call, escaped=False)) and found[-1], STARTED,
                          f"{call} is recorded")

    def open_service(self, **env):
        self.service.status = 200
        process = self.start(**env)
        self.wait_record(f"documento {SERVICE}", "the window went on to the service")
        return process

    def zoom(self):
        """The engine's zoom factor now."""
        changes = self.arguments("zoom", escaped=False)
        return changes[-1].split()[0] if changes else "1"

    def puts(self):
        return self.arguments("ICoreWebView2Controller::put_ZoomFactor", escaped=False)

    def press(self, key, **modifiers):
        """Presses the key with the modifiers held; whether the program took it."""
        pressed = len(self.arguments("tecla"))
        self.drive(tecla=VK[key], **modifiers)
        wait_until(lambda: len(self.arguments("tecla")) > pressed, STARTED, f"{key} {modifiers} is pressed")
        ctrl = int(bool(modifiers.get("ctrl")))
        return self.arguments("tecla")[-1] == f"{VK[key]} ctrl={ctrl} tratada=1"

    def wheel(self, turns):
        """Turns the wheel with Ctrl held; the engine's factor once the program had its say."""
        turned = len(self.arguments("rodinha"))
        self.drive(rodinha=turns, ctrl=True)
        wait_until(lambda: len(self.arguments("rodinha")) > turned, STARTED, f"the wheel turns {turns}")
        self.assertEqual(self.arguments("rodinha")[-1].split()[-1], f"zoom={self.zoom()}")
        return self.zoom()


class PageSettings(Harness):
    # -- zoom ----------------------------------------------------------------

    def test_keys_and_the_wheel_zoom_in_the_hosts_steps_within_its_limits_and_the_level_holds_for_the_run(self):
        self.open_service()
        self.assertEqual(self.puts()[:1], ["1"], "each start at 100 %")

        steps = [("plus", {}, "1.1"), ("add", {}, "1.25"), ("zero", {}, "1"), ("minus", {}, "0.9"),
                 ("subtract", {}, "0.8"), ("numpad0", {}, "1"),
                 ("plus", {"shift": True}, "1.1")]  # "+" is a shifted key on many layouts
        for key, modifiers, level in steps:
            with self.subTest(key=key, **modifiers):
                self.assertTrue(self.press(key, ctrl=True, **modifiers), "taken before the page")
                self.assertEqual((self.puts()[-1], self.zoom()), (level, level))
        # Without Ctrl, and with AltGr (Ctrl + Alt to Windows), the keys are the page's.
        given = len(self.puts())
        self.assertFalse(self.press("plus"))
        self.assertFalse(self.press("minus", ctrl=True, alt=True))
        self.assertEqual(len(self.puts()), given, "no zoom")

        # The limits by the keys: 300 % and 50 %, however often pressed.
        for _ in range(8):
            self.assertTrue(self.press("plus", ctrl=True))
        self.assertEqual(self.zoom(), "3")
        self.assertEqual(max(map(float, self.puts())), 3.0)
        for _ in range(14):
            self.assertTrue(self.press("minus", ctrl=True))
        self.assertEqual(self.zoom(), "0.5")
        self.assertEqual(min(map(float, self.puts())), 0.5)

        # The engine's own Ctrl + wheel would go to 33 % and to 400 %: the
        # program's steps and limits hold.
        self.assertEqual(self.wheel(-1), "0.5", "not below 50 %")
        self.assertIn("0.333333 rodinha", self.arguments("zoom", escaped=False), "the engine went below")
        self.assertTrue(self.press("zero", ctrl=True))
        self.assertEqual([self.wheel(1), self.wheel(1), self.wheel(-1), self.wheel(-1)], ["1.1", "1.25", "1.1", "1"])
        self.assertEqual(self.wheel(12), "3", "not above 300 %")
        self.assertIn("4 rodinha", self.arguments("zoom", escaped=False), "the engine went above")
        self.assertEqual(self.wheel(-4), "1.5")

        # A page of its own reload: the level the wheel reached holds, where
        # the engine would have gone back to the level last put.
        documents = len(self.arguments("zoom_do_documento"))
        self.drive(documento=SERVICE + "/")
        wait_until(lambda: len(self.arguments("zoom_do_documento")) > documents, STARTED, "the page is reloaded")
        self.assertEqual(self.arguments("zoom_do_documento")[-1], "1.5")
        self.assertEqual(self.zoom(), "1.5")

    # -- spelling languages and the colour scheme -----------------------------

    def locale(self, name):
        """A folder with the C library's locale `name` (for LOCPATH), made for this test."""
        folder = os.path.join(self.logs, "locales")
        os.makedirs(folder, exist_ok=True)
        language = name.split(".")[0]
        subprocess.run(["localedef", "-i", language, "-f", "UTF-8", os.path.join(folder, name)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        return folder

    def test_spelling_languages_are_brazilian_portuguese_first_then_the_users(self):
        # The user's language is Wine's, taken from the locale it runs in.
        cases = [("C", "pt-BR,en-US"), ("de_DE.UTF-8", "pt-BR,de-DE"), ("pt_BR.UTF-8", "pt-BR")]
        for number, (name, languages) in enumerate(cases):
            with self.subTest(locale=name):
                env = {"LC_ALL": name}
                if name != "C":
                    env["LOCPATH"] = self.locale(name)
                process = self.start("--minimized", record=f"calls-{number}.txt", **env)
                self.assertEqual(self.recorded("opcoes"), f"idioma=pt-BR argumentos=--accept-lang={languages}")
                self.stop(process)

    def test_the_pages_are_told_dark_before_the_first_page_with_the_configurations_dark_theme(self):
        self.start("--minimized")
        self.assertEqual(self.recorded("ICoreWebView2Profile::put_PreferredColorScheme"), "2",
                         "COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK")
        self.wait_record(f"ICoreWebView2::Navigate {BOOT_URL}", "the boot page is asked for")
        records = self.records()
        self.assertLess(records.index("ICoreWebView2Profile::put_PreferredColorScheme 2"),
                        records.index(f"ICoreWebView2::Navigate {BOOT_URL}"))


class KeptProfile(Harness):
    """A user's day over two runs, in a Wine prefix (a Windows user's home) of
    this test's own, so the first run meets no folder an earlier test left."""

    def setUp(self):
        super().setUp()
        saved = os.environ.get("WINEPREFIX")
        home = tempfile.mkdtemp(prefix="quadrel-wine-home.")
        self.addCleanup(shutil.rmtree, home, True)
        os.environ["WINEPREFIX"] = os.path.join(home, "prefix")
        self.addCleanup(self.end_prefix, saved)
        status = subprocess.run([WINE, "wineboot.exe", "--init"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.STDOUT, timeout=300).returncode
        self.assertEqual(status, 0)

    def end_prefix(self, saved):
        # The prefix's server and processes are all this test's.
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], check=False, timeout=STARTED)
        if saved is None:
            os.environ.pop("WINEPREFIX", None)
        else:
            os.environ["WINEPREFIX"] = saved

    def test_a_login_kept_in_the_user_data_folder_survives_a_restart(self):
        first = self.open_service()
        folder = self.recorded("CreateCoreWebView2EnvironmentWithOptions")
        self.assertRegex(folder, FOLDER)
        access = re.fullmatch(r"usuario=(\S+) dono=(\S+) acesso=(\S+)", self.recorded("pasta_dados"))
        self.assertIsNotNone(access, self.recorded("pasta_dados"))
        user, owner, _ = access.groups()
        self.assertTrue(user.startswith("S-1-5-21-"), user)
        self.assertEqual(owner, user, "made by the program, as the user")
        # The access list the program made the folders with is not seen
        # here: Wine 8 neither keeps it nor gives it to the file system's
        # permission bits, and reads one back from those bits. Real Windows
        # shows it (docs/windows-acceptance.md, 6.7).
        self.assertNotIn("login", [line.split()[0] for line in self.records() if line],
                         "a new home holds no login")

        login = f"sessao-{uuid.uuid4().hex}"
        self.drive(login=login)
        kept = self.recorded("login")
        self.assertTrue(kept.startswith(f"guardado {login} dono="), kept)
        self.stop(first)

        self.open_service(record="second-calls.txt")
        self.assertEqual(self.recorded("CreateCoreWebView2EnvironmentWithOptions"), folder, "the same folder")
        self.assertEqual(self.recorded("login"), f"encontrado {login}")
        self.assertEqual(self.puts()[:1], ["1"], "the zoom is the run's: the next starts at 100 %")


if __name__ == "__main__":
    page.PROGRAM, page.PROBE = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
