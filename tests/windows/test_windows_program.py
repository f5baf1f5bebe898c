"""The Windows program under Wine, looked at from outside.

Run by make test-windows (scripts/test-windows.sh), which provides the Wine
prefix (WINEPREFIX) and a private X server (DISPLAY) for the whole run:
    test_windows_program.py <program beside the stand-in engine> <window_probe.exe>
                            <attention_probe.exe> <program beside the SDK's loader>
The program is started from a folder where the stand-in engine is its
WebView2Loader.dll: Wine has no WebView2 runtime. The probe is a second Windows program that reads the main window the way
the system and other programs see it; the X side is read with the Linux
harness's tools, and the registry with Wine's own reg.exe.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from Xlib import X, display  # noqa: E402

from harness.waiting import wait_until  # noqa: E402
from harness.windows import X11  # noqa: E402
from failure_logs import print_logs_if_failed  # noqa: E402
from probe_dialogs import parse_dialogs  # noqa: E402

WINE = "/usr/lib/wine/wine64"
PROGRAM = PROBE = ATTENTION_PROBE = PROGRAM_WITH_SDK_LOADER = None
STARTED = 60  # seconds: a program's start under Wine on a busy machine
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
IDENTIFIER = "com.orvalis.quadrel"
HTCLIENT, HTLEFT, HTRIGHT, HTTOP, HTTOPLEFT, HTBOTTOMRIGHT = 1, 10, 11, 12, 13, 17


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_wine(*args):
    """(status, standard output) of a Windows program run to its end.

    The output goes through a file, not a pipe: a Wine process may start the
    prefix's long-lived services (wineserver, explorer), which inherit its
    handles and would hold a pipe open long after the program ended.
    """
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([WINE, *args], stdout=out, stderr=subprocess.STDOUT, timeout=STARTED).returncode
        out.seek(0)
        return status, out.read().decode(errors="replace")


def probe(*args):
    """The probe's key=value lines as a dict; None when the window does not exist."""
    status, output = run_wine(PROBE, *args)
    if status == 2:
        return None
    if status != 0:
        raise AssertionError(f"window_probe {args} ended with {status}: {output}")
    return {k: int(v) for k, v in (line.split("=", 1) for line in output.split())}


def registry(key, value=None):
    """reg query's output, or None when the key or value is absent."""
    status, output = run_wine("reg", "query", key, *(["/v", value] if value else ["/s"]))
    return output if status == 0 else None


MISSING_RUNTIME = ("O Quadrel precisa do Microsoft Edge WebView2 Runtime, um componente gratuito do Windows que não "
                   "está instalado neste computador. Instale-o pela página de download e abra o Quadrel de novo.")
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
BROWSER_KEY = r"HKLM\Software\Classes\https\shell\open\command"


def dialogs():
    """Every shown dialog window: [{"title": ..., "awareness": its DPI awareness (2: per monitor),
    "controls": [(class, checked, text), ...]}]."""
    status, output = run_wine(PROBE, "dialogs")
    return parse_dialogs(output) if status == 0 else []


def recorded(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def open_addresses_recorded(test):
    """Makes the probe the prefix's program for https addresses, which
    records each address it is given, for the rest of the test; the file it
    writes. Wine's classes take the machine's key, not the user's."""
    before = registry(BROWSER_KEY, "")
    path = os.path.join(tempfile.mkdtemp(prefix="quadrel-opened."), "opened.txt")
    test.addCleanup(shutil.rmtree, os.path.dirname(path), True)
    command = f'"{windows_path(PROBE)}" record "{windows_path(path)}" "%1"'
    status, output = run_wine("reg", "add", BROWSER_KEY, "/ve", "/d", command, "/f")
    if status != 0:
        raise AssertionError(f"reg add {BROWSER_KEY}: {output}")
    original = next((line.split("REG_SZ", 1)[1].strip() for line in (before or "").splitlines() if "REG_SZ" in line),
                    None)
    if original is not None:
        test.addCleanup(run_wine, "reg", "add", BROWSER_KEY, "/ve", "/d", original, "/f")
    else:
        test.addCleanup(run_wine, "reg", "delete", BROWSER_KEY, "/f")
    return path


class WindowsProgram(unittest.TestCase):
    def setUp(self):
        self.x11 = X11(os.environ["DISPLAY"])
        self.addCleanup(self.x11.close)
        self.logs = tempfile.mkdtemp(prefix="quadrel-windows-e2e.")
        self.addCleanup(shutil.rmtree, self.logs, True)
        self.addCleanup(self.show_logs_on_failure)
        self.programs = []

    def start(self, *args):
        log = open(os.path.join(self.logs, f"program{len(self.programs)}.log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen([WINE, PROGRAM, *args], stdout=log, stderr=subprocess.STDOUT)
        self.programs.append(process)
        self.addCleanup(self.stop, process)
        return process

    def show_logs_on_failure(self):
        print_logs_if_failed(self, self.logs)

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=STARTED)

    def state(self):
        return probe("state")

    def wait_state(self, message, timeout=STARTED, **wanted):
        return wait_until(lambda: (s := self.state()) and all(s[k] == v for k, v in wanted.items()) and s,
                          timeout, message)

    def main_x_window(self):
        return wait_until(lambda: next((w for w in self.x11.windows_of_class("orvalis-quadrel.exe")
                                        if self.x11.title(w) == "Quadrel" and self.x11.is_viewable(w)), None),
                          STARTED, "the main window's X window is viewable")

    def tray_icon_point(self):
        tray = wait_until(lambda: next((w for w in self.x11.windows_of_class("explorer.exe")
                                        if self.x11.title(w) == "Wine System Tray"), None),
                          STARTED, "Wine's system tray window exists")
        area = self.x11.geometry(tray)
        return area.x + area.height // 2, area.y + area.height // 2

    def click_tray(self, button):
        x, y = self.tray_icon_point()
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True)

    def click_tray_until_shown(self):
        """Left clicks on the tray icon until the window shows.

        An icon left by a killed copy takes a click before Wine drops it.
        """
        def clicked_open():
            self.click_tray(1)
            try:
                return self.wait_state("shown", timeout=2, visible=1)
            except AssertionError:
                return None
        wait_until(clicked_open, STARTED, "a left click on the tray icon shows the window")

    def choose_from_tray_menu(self, downs):
        """Opens the tray menu and picks the item `downs` steps down (separators are skipped)."""
        self.click_tray(3)
        wait_until(lambda: any(self.x11.title(w) == "" and self.x11.is_viewable(w)
                               for w in self.x11.windows_of_class("orvalis-quadrel.exe")),
                   STARTED, "the tray menu is open")
        subprocess.run(["xdotool", "key"] + ["Down"] * downs + ["Return"], check=True)

    # -- the window ----------------------------------------------------------

    def test_window_is_frameless_centred_dark_and_never_smaller_than_its_minimum(self):
        self.start()
        state = self.wait_state("the window is shown", visible=1)
        self.assertEqual((state["caption"], state["thickframe"], state["popup"]), (0, 1, 1))
        self.assertEqual((state["width"], state["height"]), (1400, 900))
        self.assertEqual((state["client_width"], state["client_height"]), (1400, 900), "no frame inside the window")
        xid = self.main_x_window()
        self.assertEqual(self.x11.decorations(xid), 0, "no title bar or border from the X side either")
        screen = self.x11.screen_size()
        area = self.x11.geometry(xid)
        self.assertEqual((area.width, area.height), (1400, 900))
        self.assertEqual((area.x, area.y), ((screen[0] - 1400) // 2, (screen[1] - 900) // 2))
        # #060708 over the whole window, the placeholder of the view included.
        pixels = self.x11.capture(xid)
        self.assertLess(pixels.mean_luminance(), 0.05, "the window is dark")
        self.assertEqual(pixels.bright_fraction(), 0)

        # Whatever size is asked for, the minimum holds.
        resized = probe("resize", "500", "300")
        self.assertEqual((resized["width"], resized["height"]), (900, 600))
        wait_until(lambda: self.x11.geometry(xid)[2:] == (900, 600), STARTED, "the X window follows")

        # The 5-pixel band along the edges resizes; inside it is the page's.
        for x, y, hit in [(0, 0, HTTOPLEFT), (4, 300, HTLEFT), (5, 300, HTCLIENT), (450, 4, HTTOP),
                          (450, 5, HTCLIENT), (895, 300, HTRIGHT), (899, 599, HTBOTTOMRIGHT), (450, 300, HTCLIENT)]:
            self.assertEqual(probe("hit", str(x), str(y))["hit"], hit, (x, y))

    def test_close_hides_the_window_and_the_program_stays(self):
        program = self.start()
        self.wait_state("the window is shown", visible=1)
        probe("close")
        self.wait_state("the window is hidden", visible=0)
        self.assertIsNone(program.poll(), "the program is still running")

    # -- one copy ------------------------------------------------------------

    def test_second_launch_hands_its_link_to_the_first_and_ends_with_zero(self):
        first = self.start("--minimized")
        self.wait_state("the first copy has its window, hidden by --minimized", visible=0)

        status, output = run_wine(PROGRAM, "orvalis://room/sala-1")
        self.assertEqual(status, 0, output)
        self.wait_state("the first copy brought its window up", visible=1)
        self.assertIsNone(first.poll(), "the first copy runs on")

    def test_a_launch_with_sair_ends_the_running_copy_and_never_starts_one(self):
        # With no copy running: nothing starts.
        status, output = run_wine(PROGRAM, "--sair")
        self.assertEqual(status, 0, output)
        self.assertIsNone(self.state(), "no window was made")

        first = self.start()
        self.wait_state("the running copy shows its window", visible=1)
        status, output = run_wine(PROGRAM, "--sair")
        self.assertEqual(status, 0, output)
        self.assertEqual(first.wait(timeout=STARTED), 0, "the running copy quits as through Sair")
        wait_until(lambda: self.state() is None, STARTED, "its window is gone")

    def test_a_killed_copy_leaves_no_lock_behind(self):
        crashed = self.start("--minimized")
        wait_until(lambda: self.state() is not None, STARTED, "the first copy has its window")
        self.stop(crashed)
        wait_until(lambda: self.state() is None, STARTED, "the killed copy's window is gone")
        self.start()
        self.wait_state("a new launch runs as the first copy and shows its window", visible=1)

    # -- registrations and the tray ------------------------------------------

    def test_link_scheme_opens_the_executable_with_the_link(self):
        self.start("--minimized")
        command = wait_until(lambda: registry(r"HKCU\Software\Classes\orvalis\shell\open\command"), STARTED,
                             "the link scheme is registered")
        self.assertIn(f'"{windows_path(PROGRAM)}" "%1"', command)
        self.assertIn("URL Protocol", registry(r"HKCU\Software\Classes\orvalis"))

    def test_tray_click_shows_the_window_and_its_menu_switches_start_with_windows_and_quits(self):
        run_wine("reg", "delete", RUN_KEY, "/v", IDENTIFIER, "/f")
        program = self.start("--minimized")
        self.wait_state("hidden at start", visible=0)

        self.click_tray_until_shown()

        self.choose_from_tray_menu(2)  # "Iniciar com o Windows"
        value = wait_until(lambda: registry(RUN_KEY, IDENTIFIER), STARTED, "the Run value is written")
        self.assertIn(f'"{windows_path(PROGRAM)}" --minimized', value)
        self.choose_from_tray_menu(2)
        wait_until(lambda: registry(RUN_KEY, IDENTIFIER) is None, STARTED, "the Run value is removed")

        self.choose_from_tray_menu(3)  # "Sair"
        self.assertEqual(program.wait(timeout=STARTED), 0)


    def test_tray_icon_comes_back_when_explorer_announces_a_new_taskbar(self):
        self.start("--minimized")
        self.wait_state("hidden at start", visible=0)
        self.click_tray_until_shown()
        probe("close")
        self.wait_state("hidden again", visible=0)
        self.assertEqual(run_wine(PROBE, "taskbar-created")[0], 0)
        self.click_tray_until_shown()

    # -- the web engine ------------------------------------------------------

    def test_program_loads_the_engine_beside_it(self):
        calls = os.path.join(self.logs, "standin-calls.txt")
        os.environ["QUADREL_STANDIN_LOG"] = windows_path(calls)
        self.addCleanup(os.environ.pop, "QUADREL_STANDIN_LOG")
        self.start("--minimized")
        self.wait_state("the program got past the engine check to its window", visible=0)
        with open(calls, encoding="utf-8") as recorded:
            self.assertIn("GetAvailableCoreWebView2BrowserVersionString", recorded.read().split("\n"))

    def test_without_the_runtime_the_program_says_what_is_missing_and_its_button_opens_the_download_page(self):
        bare = tempfile.mkdtemp(prefix="quadrel-no-loader.")
        self.addCleanup(shutil.rmtree, bare, True)
        shutil.copy(PROGRAM_WITH_SDK_LOADER, bare)
        opened = open_addresses_recorded(self)
        cases = [("the SDK's loader, which finds no runtime", PROGRAM_WITH_SDK_LOADER, "Abrir página de download",
                  [DOWNLOAD_PAGE]),
                 ("no loader at all", os.path.join(bare, os.path.basename(PROGRAM_WITH_SDK_LOADER)), "Fechar", [])]
        for case, program, button, pages in cases:
            with self.subTest(case):
                if os.path.exists(opened):
                    os.unlink(opened)
                log = open(os.path.join(self.logs, f"no-runtime-{len(self.programs)}.log"), "wb")
                self.addCleanup(log.close)
                process = subprocess.Popen([WINE, program], stdout=log, stderr=subprocess.STDOUT)
                self.programs.append(process)
                self.addCleanup(self.stop, process)

                shown = wait_until(lambda: next((d for d in dialogs() if d["title"] == "Quadrel"), None), STARTED,
                                   "the message is shown")
                texts = [text for kind, _, text in shown["controls"] if kind.lower() == "static"]
                buttons = [text for kind, _, text in shown["controls"] if kind.lower() == "button"]
                self.assertEqual(texts, [MISSING_RUNTIME], "one plain sentence, without a technical prefix")
                self.assertEqual(buttons, ["Abrir página de download", "Fechar"])
                self.assertEqual(shown["awareness"], 2, "drawn aware of its monitor's DPI, from the manifest")
                self.assertEqual(run_wine(PROBE, "press", button)[0], 0)
                self.assertEqual(process.wait(timeout=STARTED), 1, "closed, the program ends with an error")
                self.assertIsNone(self.state(), "no main window was made")
                if pages:
                    wait_until(lambda: recorded(opened) == pages, STARTED, "the download page is opened")
                else:
                    self.assertEqual(recorded(opened), [], "closing opens nothing")

    # -- attention -----------------------------------------------------------

    def attention_requests(self, mode):
        """The X windows Wine asked the window manager to mark as demanding attention.

        Wine turns FlashWindowEx into a _NET_WM_STATE request sent to the root
        window; watching the root for it needs no window manager.
        """
        watcher = display.Display(os.environ["DISPLAY"])
        self.addCleanup(watcher.close)
        watcher.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watcher.sync()
        state = watcher.intern_atom("_NET_WM_STATE")
        attention = watcher.intern_atom("_NET_WM_STATE_DEMANDS_ATTENTION")
        process = subprocess.Popen([WINE, ATTENTION_PROBE, mode], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, process)
        asked = wait_until(lambda: next((w for w in self.x11.windows_of_class("attention_probe.exe")
                                         if self.x11.title(w) == "Quadrel attention asked"), None),
                           STARTED, "the probe made its request")
        watcher.sync()
        marked = []
        while watcher.pending_events():
            event = watcher.next_event()
            if event.type == X.ClientMessage and event.client_type == state:
                action, first, second = event.data[1][:3]
                if action == 1 and attention in (first, second):  # _NET_WM_STATE_ADD
                    marked.append(event.window.id)
        return asked, marked

    def test_attention_flashes_a_window_in_the_background(self):
        asked, marked = self.attention_requests("background")
        self.assertEqual(marked, [asked])

    def test_attention_leaves_the_active_window_alone(self):
        _, marked = self.attention_requests("active")
        self.assertEqual(marked, [])


if __name__ == "__main__":
    PROGRAM, PROBE, ATTENTION_PROBE, PROGRAM_WITH_SDK_LOADER = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[5:])
