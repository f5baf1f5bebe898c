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
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import test_windows_program as windows  # noqa: E402
from harness.waiting import holds_throughout, wait_until  # noqa: E402
from installed import (EXE, IDENTIFIER, RUN_KEY, SCHEME_KEY, UNINSTALL_KEY, UNINSTALLER,  # noqa: E402
                       Installation, run_installer)
from test_windows_program import (DOWNLOAD_PAGE, STARTED, WINE, dialogs, open_addresses_recorded,  # noqa: E402
                                  recorded, registry, run_wine)

INSTALLER = VERSION = PROGRAM = LOADER = SHORTCUT_PROBE = None
WEBVIEW2_USER_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
TITLE = "Instalação do Quadrel"
# Wine labels a message box's buttons in its own language.
YES, NO, CANCEL = ("Sim", "Yes"), ("Não", "No"), ("Cancelar", "Cancel")


def installer_window(containing):
    """The installer's shown window (a page or a message box) with a text that contains `containing`."""
    return next((d for d in dialogs() if d["title"].startswith(TITLE) and any(containing in t for _, _, t in d["controls"])),
                None)


def texts(window):
    return [text for _, _, text in window["controls"]]


def answer(window, *names):
    """Presses the button of `window` (a message box, say) that is called one of `names`."""
    buttons = [text.replace("&", "") for kind, _, text in window["controls"] if kind.lower() == "button"]
    name = next((n for n in names if n in buttons), None)
    if name is None:
        raise AssertionError(f"{window} has no button called any of {names}")
    press(name)


def press(*names):
    for name in names:
        if run_wine(windows.PROBE, "press", name)[0] == 0:
            return
    raise AssertionError(f"no shown button is called any of {names}: {dialogs()}")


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

    def go_to_the_folder_page_and_install(self):
        welcome = wait_until(lambda: installer_window("Este assistente instala"), STARTED, "the welcome page")
        self.assertIn(TITLE, texts(welcome))
        self.assertIn(f"Este assistente instala o Quadrel {VERSION} para o seu usuário, sem pedir permissão de "
                      "administrador. Clique em Próximo para continuar.", texts(welcome))
        press("Próximo >")
        wait_until(lambda: installer_window("Instalar"), STARTED, "the folder page")
        press("Instalar")

    def test_interactive_install_over_a_running_copy_names_it_closes_it_and_names_the_missing_runtime(self):
        where = self.installation
        opened = open_addresses_recorded(self)
        run_wine("reg", "delete", WEBVIEW2_USER_KEY, "/f")
        self.install("/S")
        running = subprocess.Popen([WINE, where.exe], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: running.poll() is None and running.kill())
        first = wait_until(where.running, STARTED, "the installed copy runs")
        wait_until(lambda: (s := windows.probe("state")) and s["visible"] == 1, STARTED, "its window is shown")

        installer = run_installer(INSTALLER)
        self.addCleanup(lambda: installer.poll() is None and installer.kill())
        self.go_to_the_folder_page_and_install()
        asked = wait_until(lambda: installer_window("precisa ser fechado"), STARTED,
                           "the installer says at once that the program is open")
        self.assertIn("O Quadrel está aberto e precisa ser fechado para a instalação continuar. Fechar o Quadrel "
                      "agora?", texts(asked))
        self.assertEqual(where.running(), first, "nothing was closed before the user agreed")

        # Declined: the user is told how to close it; cancelled, the folder
        # page stays, with nothing closed or installed over.
        answer(asked, *NO)
        told = wait_until(lambda: installer_window("continua aberto"), STARTED, "the user is told to use Sair")
        self.assertIn("O Quadrel continua aberto. Feche-o (Sair, no menu do ícone da bandeja) e tente de novo.",
                      texts(told))
        answer(told, *CANCEL)
        wait_until(lambda: installer_window("Instalar") and not installer_window("continua aberto"), STARTED,
                   "back on the folder page")
        self.assertEqual(where.running(), first)
        self.assertIsNone(installer.poll(), "the installer is still there")

        press("Instalar")
        asked = wait_until(lambda: installer_window("precisa ser fechado"), STARTED, "asked again")
        answer(asked, *YES)
        self.assertEqual(running.wait(timeout=STARTED), 0, "the running copy quits as through Sair")

        # No runtime in this prefix: the installer says so and opens its page.
        missing = wait_until(lambda: installer_window("WebView2 Runtime"), STARTED, "the missing runtime is named")
        # Its details, still shown behind the question: plain lines only.
        status, details = run_wine(windows.PROBE, "details")
        self.assertEqual(status, 0, details)
        lines = details.splitlines()
        for line in ["Extrair: orvalis-quadrel.exe", "Registrando os links orvalis:…",
                     "Criando o atalho no menu Iniciar…", "Completado"]:
            self.assertIn(line, lines)
        self.assertFalse([line for line in lines if "auxiliar" in line or ".exe\"" in line or "--sair" in line],
                         "no helper's command line in the details")
        self.assertIn("O Quadrel precisa do Microsoft Edge WebView2 Runtime, um componente gratuito do Windows que "
                      "não está instalado neste computador. Abrir a página de download agora?", texts(missing))
        answer(missing, *YES)
        wait_until(lambda: recorded(opened) == [DOWNLOAD_PAGE], STARTED, "the download page is opened")

        finish = wait_until(lambda: installer_window("O Quadrel está instalado"), STARTED, "the finish page")
        self.assertIn(("Button", "0", "Abrir o Quadrel"), finish["controls"],
                      "without the runtime the program is not opened by default")
        press("Concluir")
        self.assertEqual(installer.wait(timeout=STARTED), 0)
        self.assertEqual(where.running(), [], "nothing was started")
        self.assertEqual(where.file_bytes(EXE), file_bytes(PROGRAM))

    def test_interactive_install_with_the_runtime_finishes_by_opening_the_program(self):
        where = self.installation
        status, output = run_wine("reg", "add", WEBVIEW2_USER_KEY, "/v", "pv", "/d", "120.0.2210.91", "/f")
        self.assertEqual(status, 0, output)
        self.addCleanup(run_wine, "reg", "delete", WEBVIEW2_USER_KEY, "/f")

        installer = run_installer(INSTALLER)
        self.addCleanup(lambda: installer.poll() is None and installer.kill())
        self.go_to_the_folder_page_and_install()
        finish = wait_until(lambda: installer_window("O Quadrel está instalado"), STARTED, "the finish page")
        self.assertIn(("Button", "1", "Abrir o Quadrel"), finish["controls"], "checked")
        self.assertFalse(any("WebView2" in t for d in dialogs() for t in texts(d)), "the runtime is not named")
        press("Concluir")
        self.assertEqual(installer.wait(timeout=STARTED), 0)
        wait_until(where.running, STARTED, "the finish page opened the installed program")
        wait_until(lambda: (s := windows.probe("state")) and s["visible"] == 1, STARTED, "its window is shown")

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
