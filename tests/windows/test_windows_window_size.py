"""The main window's size and place under Wine, at several DPIs on several screens.

Run by make test-windows (scripts/test-windows.sh):
    test_windows_window_size.py <program beside the stand-in engine> <window_probe.exe>
Each screen size is an X server of this test's own with a Wine prefix of its
own: Wine takes its monitors from the X server its first process met, so one
prefix serves one screen. The DPI is the prefix's LogPixels, which Wine reads
when its server starts: the prefix's processes (all of them this test's) are
ended before each DPI. The window is measured from outside twice: by the
probe, as Windows programs see it, and on the X server.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.waiting import wait_until  # noqa: E402
from harness.windows import X11  # noqa: E402
import test_windows_program as windows  # noqa: E402
from test_windows_program import STARTED, WINE, run_wine  # noqa: E402

PROGRAM = None
SIZE, MINIMUM = (1400, 900), (900, 600)  # logical pixels, from the configuration
SCREENS = [(1366, 768), (1920, 1080)]
DPIS = [96, 144, 192]


def scaled(logical, dpi):
    return (logical * dpi + 48) // 96


def expected(screen, dpi):
    """(x, y, width, height): the scaled size, limited to the screen (which
    is the work area with no taskbar), centred on it."""
    width = min(max(scaled(SIZE[0], dpi), scaled(MINIMUM[0], dpi)), screen[0])
    height = min(max(scaled(SIZE[1], dpi), scaled(MINIMUM[1], dpi)), screen[1])
    return (screen[0] - width) // 2, (screen[1] - height) // 2, width, height


class Screen:
    """An X server of the given size and a Wine prefix that knows only it."""

    def __init__(self, size):
        self.scratch = tempfile.mkdtemp(prefix="quadrel-wine-screen.")
        self.saved = {name: os.environ.get(name) for name in ("DISPLAY", "WINEPREFIX")}
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            number = ready.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not say its display")
        os.environ["DISPLAY"] = f":{number}"
        os.environ["WINEPREFIX"] = os.path.join(self.scratch, "prefix")
        run_wine("wineboot.exe", "--init")
        self.x11 = X11(os.environ["DISPLAY"])

    def close(self):
        self.x11.close()
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
        self.xvfb.send_signal(signal.SIGTERM)
        self.xvfb.wait(timeout=STARTED)
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.scratch, True)


class WindowSize(unittest.TestCase):
    def test_the_window_fits_the_screen_it_opens_on_at_every_dpi(self):
        for screen_size in SCREENS:
            screen = Screen(screen_size)
            try:
                self.assertEqual(screen.x11.screen_size(), screen_size)
                for dpi in DPIS:
                    with self.subTest(screen=screen_size, dpi=dpi):
                        self.check(screen, screen_size, dpi)
            finally:
                screen.close()

    def check(self, screen, screen_size, dpi):
        status, output = run_wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                  "/t", "REG_DWORD", "/d", str(dpi), "/f")
        self.assertEqual(status, 0, output)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], check=False, timeout=STARTED)
        program = subprocess.Popen([WINE, PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        try:
            state = wait_until(lambda: (s := windows.probe("state")) and s["visible"] == 1 and s, STARTED,
                               "the window is shown")
            self.assertEqual(state["dpi"], dpi, "the program runs at the DPI the test set")
            self.assertEqual((state["work_x"], state["work_y"], state["work_width"], state["work_height"]),
                             (0, 0) + screen_size, "the work area is the whole screen")
            want = expected(screen_size, dpi)
            self.assertEqual((state["x"], state["y"], state["width"], state["height"]), want)
            self.assertEqual((state["client_width"], state["client_height"]), want[2:])

            # The same from the X server's side.
            xid = wait_until(lambda: next((w for w in screen.x11.windows_of_class("orvalis-quadrel.exe")
                                           if screen.x11.title(w) == "Quadrel" and screen.x11.is_viewable(w)),
                                          None), STARTED, "the main window's X window is viewable")
            area = screen.x11.geometry(xid)
            self.assertEqual((area.x, area.y, area.width, area.height), want)

            # Asked to shrink below everything, it stops at the minimum, or
            # at the screen where the screen cannot hold the minimum.
            smallest = windows.probe("resize", "100", "100")
            self.assertEqual((smallest["width"], smallest["height"]),
                             (min(scaled(MINIMUM[0], dpi), screen_size[0]),
                              min(scaled(MINIMUM[1], dpi), screen_size[1])))
        finally:
            program.send_signal(signal.SIGKILL)
            program.wait(timeout=STARTED)
            wait_until(lambda: windows.probe("state") is None, STARTED, "the window is gone")


if __name__ == "__main__":
    PROGRAM, windows.PROBE = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
