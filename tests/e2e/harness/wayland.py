"""A real Wayland compositor for one test: Debian's sway, headless, with
software rendering and no input devices.

sway refuses to run as root, so it runs as an unprivileged system user that
is created the first time it is needed; its sockets stay usable by the test
(root). Windows are read from sway's own tree (swaymsg -t get_tree: app_id,
urgent, focused), screenshots come from grim.
"""

import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile

from .pixels import Image
from .processes import Process
from .waiting import wait_until

COMPOSITOR_USER = "quadrel-sway"
OUTPUT = "HEADLESS-1"
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 800
BACKGROUND = (255, 0, 255)
# No bar, no background program, no X server: only what the tests look at.
# A background colour no test window paints (BACKGROUND), so that a
# screenshot shows where no window is on screen yet.
# The window activation policy is sway's default, written out because the
# tests rely on it; a test may change it over IPC.
_CONFIG = f"""swaynag_command -
xwayland disable
output {OUTPUT} resolution {SCREEN_WIDTH}x{SCREEN_HEIGHT} bg #ff00ff solid_color
default_border none
focus_on_window_activation urgent
"""


class CompositorUnavailable(RuntimeError):
    pass


def compositor_user():
    """(uid, gid) of the user sway runs as, created once as a system user without a home or shell."""
    try:
        entry = pwd.getpwnam(COMPOSITOR_USER)
    except KeyError:
        if os.geteuid() != 0:
            raise CompositorUnavailable(
                f"sway refuses to run as root and the user {COMPOSITOR_USER} does not exist; "
                "the Wayland tests run as root to create it") from None
        made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                               "--shell", "/usr/sbin/nologin", COMPOSITOR_USER],
                              capture_output=True, text=True)
        try:
            entry = pwd.getpwnam(COMPOSITOR_USER)  # another test may have made it meanwhile
        except KeyError:
            raise CompositorUnavailable(f"useradd {COMPOSITOR_USER} failed: {made.stderr.strip()}") from None
    return entry.pw_uid, entry.pw_gid


class Sway:
    """A running headless sway; stop() ends it and removes its folder."""

    def __init__(self, env, log_dir):
        for tool in ("sway", "swaymsg", "grim"):
            if not shutil.which(tool):
                raise CompositorUnavailable(f"{tool} is not installed (Debian packages sway and grim)")
        uid, gid = compositor_user()
        # Its own runtime folder, outside the test's (which only root may enter).
        self.runtime_dir = tempfile.mkdtemp(prefix="quadrel-sway-")
        config = os.path.join(self.runtime_dir, "config")
        with open(config, "w") as f:
            f.write(_CONFIG)
        os.chmod(config, 0o644)
        os.chown(self.runtime_dir, uid, gid)
        compositor_env = {
            "PATH": env.get("PATH", "/usr/bin:/bin"),
            "HOME": self.runtime_dir,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        self.process = Process(["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
                                "sway", "--config", config],
                               compositor_env, log_dir, "sway")
        self.socket = os.path.join(self.runtime_dir, "wayland-1")
        self.ipc_socket = None
        try:
            wait_until(self._ready, 30, "sway answers on its IPC socket with its output")
        except Exception as problem:
            if not self.process.running():
                problem = CompositorUnavailable(
                    f"sway ended with status {self.process.returncode} at start:\n{self.process.stderr()[-3000:]}")
            self.stop()
            raise problem

    def _ready(self):
        if not self.process.running():
            raise CompositorUnavailable(
                f"sway ended with status {self.process.returncode} at start:\n{self.process.stderr()[-3000:]}")
        sockets = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
        if not sockets or not os.path.exists(self.socket):
            return False
        self.ipc_socket = sockets[0]
        try:
            outputs = self.message("get_outputs")
        except subprocess.CalledProcessError:
            return False
        return any(o.get("name") == OUTPUT and o.get("active") for o in outputs)

    def client_env(self, env):
        """env for a Wayland client of this compositor (an absolute WAYLAND_DISPLAY: the client's
        XDG_RUNTIME_DIR stays its own)."""
        result = dict(env)
        result.pop("DISPLAY", None)
        result.update({"WAYLAND_DISPLAY": self.socket, "GDK_BACKEND": "wayland", "XDG_SESSION_TYPE": "wayland"})
        return result

    def message(self, kind, *command):
        out = subprocess.run(["swaymsg", "-s", self.ipc_socket, "-r", "-t", kind, *command],
                             capture_output=True, text=True, timeout=20, check=True).stdout
        return json.loads(out)

    def command(self, text):
        replies = self.message("command", text)
        if not all(r.get("success") for r in replies):
            raise AssertionError(f"sway refused {text!r}: {replies}")

    def windows(self, app_id=None):
        """Every mapped window (sway's view nodes), or those of app_id."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("app_id") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.message("get_tree"))
        return [w for w in found if app_id is None or w.get("app_id") == app_id]

    def window(self, app_id, pid=None):
        """The one window of app_id (of that pid), or None while there is none."""
        shown = [w for w in self.windows(app_id) if pid is None or w.get("pid") == pid]
        if len(shown) > 1:
            raise AssertionError(f"{len(shown)} windows of {app_id}: {shown}")
        return shown[0] if shown else None

    def screenshot(self, path):
        """The whole output as an Image, also saved as a PNG file at path to look at."""
        ppm = subprocess.run(["grim", "-t", "ppm", "-o", OUTPUT, "-"],
                             env={"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime_dir},
                             capture_output=True, timeout=30, check=True).stdout
        # P6 <width> <height> <maxval> then RGB bytes.
        fields = ppm.split(maxsplit=4)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise RuntimeError(f"grim gave no 8-bit PPM: {ppm[:20]!r}")
        image = Image(int(fields[1]), int(fields[2]), fields[4])
        image.save_png(path)
        return image

    def stop(self):
        survivors = self.process.stop()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
        return survivors
