"""One private desktop for one test: X server, session bus, services, fresh home folders.

Everything the session starts is stopped by PID when it ends, also when the
test failed, and nothing of the outer desktop (display, bus, settings)
reaches the processes inside it.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

from .bus import SessionBus
from .mocks import MockService, NotificationServer
from .processes import Process, become_subreaper, my_children, stop_refs
from .windows import X11, MapWatcher
from .wayland import Sway
from .xserver import start_window_manager, start_xvfb

STATUS_NOTIFIER_WATCHER = os.path.join(os.path.dirname(__file__), "templates",
                                       "status_notifier_watcher.py")

# Variables of the outer session that would connect the program to the
# developer's desktop or change how it renders.
_OUTER_VARIABLES = (
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS",
    "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "SESSION_MANAGER", "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE",
    "GTK_MODULES", "GTK_THEME", "GTK_USE_PORTAL",
)
_OUTER_PREFIXES = ("WEBKIT_", "JSC_")


class Session:
    def __init__(self, name="session", notifications=True, tray=False, window_manager=False, display="x11",
                 screen=None):
        """notifications: a notification server on the bus; tray: a StatusNotifierWatcher with a
        tray host, as a desktop with a tray area has; window_manager: openbox (X11 only);
        display: "x11" (Xvfb) or "wayland" (headless sway, self.sway; the programs run on
        GDK's Wayland backend); screen: the Xvfb screen's (width, height), 1920 x 1080 unless given."""
        if display not in ("x11", "wayland"):
            raise ValueError(f"unknown display {display!r}")
        self.name = name
        self._display = display
        self._want_notifications = notifications
        self._want_tray = tray
        self._want_window_manager = window_manager
        self._screen = screen
        self.notifications = None
        self.tray_watcher = None
        self.programs = []
        self._services = []   # stopped after the programs, in reverse order of start
        self._connections = []
        self.x11 = None
        self.sway = None
        self.bus = None

    # -- set-up ----------------------------------------------------------

    def __enter__(self):
        become_subreaper()
        self.root_dir = tempfile.mkdtemp(prefix="quadrel-e2e-")
        try:
            self._start()
        except BaseException:
            self._shut_down(failed=True)
            raise
        return self

    def _folder(self, name, mode=0o755):
        path = os.path.join(self.root_dir, name)
        os.mkdir(path, mode)
        os.chmod(path, mode)  # mkdir's mode is filtered by the umask
        return path

    def _start(self):
        self.log_dir = self._folder("logs")
        self.home = self._folder("home")
        self.config_home = self._folder("config")
        self.data_home = self._folder("data")
        self.cache_home = self._folder("cache")
        self.runtime_dir = self._folder("runtime", 0o700)

        env = {k: v for k, v in os.environ.items()
               if k not in _OUTER_VARIABLES and not k.startswith(_OUTER_PREFIXES)}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            # GTK and the web engine would otherwise start accessibility bus
            # helpers that nobody stops.
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory",
            # Nothing on the machine's system bus belongs to a test.
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={self.root_dir}/no-system-bus",
        })

        if self._display == "wayland":
            self.sway = Sway(env, self.log_dir)
            self._services.append(self.sway)
            env = self.sway.client_env(env)
        else:
            xvfb, self.display_name = start_xvfb(env, self.log_dir, *([self._screen] if self._screen else []))
            self._services.append(xvfb)
            env["DISPLAY"] = self.display_name
            self.x11 = X11(self.display_name)

        self.bus = SessionBus(env, self.runtime_dir, self.log_dir)
        self._services.append(self.bus.process)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = env

        if self._want_window_manager:
            self._services.append(start_window_manager(env, self.log_dir, self.x11))
        if self._want_notifications:
            self.start_notifications()
        if self._want_tray:
            self.tray_watcher = self.start_mock(
                STATUS_NOTIFIER_WATCHER, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")

    # -- what tests use --------------------------------------------------

    def launch(self, binary, args=(), extra_env=None):
        """Start binary with args inside the session; its output goes to files the Process can read."""
        env = dict(self.env)
        env.update(extra_env or {})
        name = f"program-{len(self.programs) + 1}"
        program = Process([binary, *args], env, self.log_dir, name)
        self.programs.append(program)
        return program

    def start_notifications(self, capabilities=None):
        """A notification server on the bus (again, after a test stopped the one before).

        capabilities: what it says it can do (default: the template's own, markup included)."""
        # Each server its own log files, so a restarted one keeps the first one's.
        name = "notification-server" if self.notifications is None else f"notification-server-{len(self._services)}"
        self.notifications = NotificationServer(self.bus, self.env, self.log_dir, name, capabilities)
        self._services.append(self.notifications.process)
        return self.notifications

    def start_mock(self, template, bus_name, object_path, parameters=None):
        """Another dbusmock service on the session bus (template: a name or a path to a .py file)."""
        mock = MockService(self.bus, self.env, self.log_dir, template, bus_name, object_path,
                           parameters)
        self._services.append(mock.process)
        return mock

    def click(self, x, y, timeout=30):
        """A real pointer click at (x, y) on the screen, as a user makes it (xdotool).

        The pointer is moved there first and the click waits until it has
        arrived (--sync); xdotool knows arrival only by seeing the pointer
        move, so a pointer already there would have it wait out its own
        time-out (15 s) before clicking: then it only clicks."""
        if self.x11.pointer() == (x, y):
            command = ["xdotool", "click", "1"]
        else:
            command = ["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"]
        subprocess.run(command, env=self.env, check=True, capture_output=True, timeout=timeout)

    def watch_maps(self):
        """A MapWatcher on this display, stopped with the session."""
        watcher = MapWatcher(self.display_name)
        self._connections.append(watcher)
        return watcher

    # -- tear-down -------------------------------------------------------

    def __exit__(self, exc_type, exc, tb):
        self._shut_down(failed=exc_type is not None)
        return False

    def _shut_down(self, failed):
        # A per-test time limit (SIGALRM) must not cut the clean-up short and
        # leave processes behind; it is delivered once everything is stopped.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
        try:
            if failed:
                self._keep_evidence()
            survivors = []
            for program in reversed(self.programs):
                survivors += program.stop()
            for connection in self._connections:
                connection.close()
            if self.x11:
                self.x11.close()
            if self.bus:
                self.bus.close()
            for service in reversed(self._services):
                survivors += service.stop()
            # Anything else that ended up re-parented to the test process
            # came from this session.
            survivors += stop_refs(my_children())
            if os.environ.get("QUADREL_E2E_KEEP") != "1":
                shutil.rmtree(self.root_dir, ignore_errors=True)
            if survivors:
                raise RuntimeError(f"processes survived SIGKILL: {survivors}")
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGALRM})

    def _keep_evidence(self):
        """After a failure: tails of the programs' output on stderr, logs and a screenshot in the artifacts folder."""
        for program in self.programs:
            for label, text in (("stdout", program.stdout()), ("stderr", program.stderr())):
                tail = "\n".join(text.splitlines()[-30:])
                if tail:
                    print(f"--- {program.name} {program.argv[1:]} {label} (last lines) ---\n{tail}",
                          file=sys.stderr)
        target = os.environ.get("QUADREL_E2E_ARTIFACTS")
        if not target or not hasattr(self, "log_dir"):
            return
        folder = os.path.join(target, "".join(c if c.isalnum() or c in "._-" else "_" for c in self.name))
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.log_dir, folder)
        try:
            if self.x11:
                self.x11.capture().save_png(os.path.join(folder, "screen.png"))
            if self.sway:
                self.sway.screenshot(os.path.join(folder, "screen.png"))
        except Exception as problem:  # the evidence is a bonus; the real failure is reported anyway
            print(f"no screenshot: {problem}", file=sys.stderr)
        print(f"logs and screenshot kept in {folder}", file=sys.stderr)
