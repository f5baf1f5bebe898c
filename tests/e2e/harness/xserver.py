"""A private X server (Xvfb) and, when a test needs one, a window manager on it."""

import os

from .processes import Process
from .startup import read_ready_line
from .waiting import wait_until

SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080


def start_xvfb(env, log_dir, screen=(SCREEN_WIDTH, SCREEN_HEIGHT)):
    """Start Xvfb on a display number it picks itself, with a screen of (width, height); return (process, ":N")."""
    read_end, write_end = os.pipe()
    try:
        process = Process(
            ["Xvfb", "-displayfd", str(write_end),
             "-screen", "0", f"{screen[0]}x{screen[1]}x24",
             "-nolisten", "tcp",
             # A black root: a window the program has not painted yet then
             # shows black, which can never pass for a white flash.
             "-br",
             "-noreset"],
            env, log_dir, "xvfb", pass_fds=(write_end,))
    finally:
        os.close(write_end)
    number = read_ready_line(read_end, process, timeout=30)
    return process, f":{number}"


def start_window_manager(env, log_dir, x11):
    """Start openbox and wait until it has announced itself on the root window.

    Without a window manager nobody iconifies windows, hands out focus on map
    or answers _NET_ACTIVE_WINDOW, so tests of minimizing and focusing need one.
    """
    process = Process(["openbox", "--sm-disable"], env, log_dir, "openbox")
    wait_until(lambda: not process.running() or x11.window_manager_ready(), 20,
               "openbox set _NET_SUPPORTING_WM_CHECK on the root window")
    if not process.running():
        raise RuntimeError(f"openbox ended with status {process.returncode}:\n{process.stderr()}")
    return process
