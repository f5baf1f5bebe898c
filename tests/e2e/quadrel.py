"""What the e2e tests know about the Quadrel program: its identity, its texts, how to start it."""

import os

from harness import program_path, wait_until
from harness.processes import descendants

APP_ID = "com.orvalis.quadrel"
TITLE = "Quadrel"
DEFAULT_SIZE = (1400, 900)
MIN_SIZE = (900, 600)
MINIMIZED = "--minimized"
NOTICE_APP_NAME = "Quadrel"
NOTICE_SUMMARY = "O Quadrel continua aberto"
NOTICE_BODY = ("Ele fica na bandeja, perto do relógio, para você receber mensagens e avisos. "
               "Para fechar de vez, clique no ícone com o botão direito e escolha Sair.")
FATAL_PREFIX = "erro ao iniciar o Orvalis Quadrel: "

# Deadlines: far beyond what a healthy program needs on a loaded two-core
# machine; they only decide how long a broken program is waited for.
STARTUP = 60
HANDOVER = 30
REACTION = 30


def binary():
    return program_path("QUADREL_BIN")


def badconfig_binary():
    return program_path("QUADREL_BADCONFIG_BIN")


def simulated_capture_binary():
    """The program with the web engine's simulated camera and microphone (a test display has none)."""
    return program_path("QUADREL_SIMULATED_CAPTURE_BIN")


OWN_ORIGIN = "http://127.0.0.1:3003"


def own_origin_binary():
    """The program built for a service of its own (OWN_ORIGIN), without the development origin, as a release is."""
    return program_path("QUADREL_OWN_ORIGIN_BIN")


def start(session, args=(), extra_env=None, program_binary=None):
    """Launch the program and wait until it is the primary instance: it owns its name on the bus."""
    program = session.launch(program_binary or binary(), args, extra_env)
    wait_until(lambda: not program.running() or session.bus.owner_pid(APP_ID) == program.pid,
               STARTUP, f"pid {program.pid} owns {APP_ID} on the session bus")
    if not program.running():
        raise AssertionError(f"the program ended with status {program.returncode} at start:\n"
                             f"{program.stderr()}")
    return program


def remember_backup_folders(session, *folders):
    """Folders the user picked in an earlier run, as the program keeps them in
    its data folder: a header line, then each folder as the dialog returned
    it and its real path, each ended by a NUL."""
    data = os.path.join(session.data_home, APP_ID)
    os.makedirs(data, mode=0o700, exist_ok=True)
    content = b"quadrel pastas de backup 1\n"
    for folder in folders:
        content += os.fsencode(folder) + b"\0" + os.fsencode(os.path.realpath(folder)) + b"\0"
    path = os.path.join(data, "pastas-de-backup")
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
        f.write(content)


def wait_shown(session, program, timeout=STARTUP):
    """The program's one shown main window, once there is exactly one."""
    shown = wait_until(lambda: session.x11.shown_windows(APP_ID, program.pid), timeout,
                       f"a window of class {APP_ID} of pid {program.pid} is shown")
    if len(shown) != 1:
        raise AssertionError(f"{len(shown)} windows shown, expected one: {shown}")
    return shown[0]


TRAY_REFUSED = "bandeja indisponível: "


def wait_tray_refused(program, timeout=REACTION):
    """On a session without a tray: the program has learnt so. It then shows
    its window, so that nobody is left with a hidden one and no icon; a test
    that hides the window must wait for this, or the answer may come after
    the close and show the window again."""
    wait_until(lambda: TRAY_REFUSED in program.stderr(), timeout, "the program knows the session has no tray")


def wait_hidden(session, window, timeout=REACTION):
    wait_until(lambda: not session.x11.is_viewable(window), timeout, "the window is hidden")


def launch_again(session, args=()):
    """A second copy of the program; it must hand over to the first and end. Returns its exit status."""
    second = session.launch(binary(), args)
    return second.wait_exit(HANDOVER), second


def web_processes(pid):
    """The engine's page processes below the program with this pid (its network process is not one)."""
    found = []
    for process in descendants(pid):
        try:
            with open(f"/proc/{process.pid}/comm") as f:
                if f.read().strip().startswith("WebKitWebProces"):
                    found.append(process)
        except OSError:
            pass
    return found
