"""Self-update on Windows under Wine, end to end, through the installer.

The program, installed by its installer, starts against the reference
service, which offers the same program one version on as a signed installer
for windows-x86_64, published by the release tool with the build's update
key. The program reports its version in the User-Agent of its requests, which
the service keeps in its event log: that is how the test sees which version
runs.

Run by make test-windows (scripts/test-windows.sh), which provides the X
server and QUADREL_REFERENCE_SERVICE_BIN, inside a network namespace of its
own (see CMakeLists.txt), since the service takes the development origin's
port. The Wine prefix is the test's own too: Wine's server makes the sockets
of the programs it serves, so it has to run inside the same namespace, and
the shared prefix's server may already run outside it.
    test_windows_update.py <installer> <version> <program it packs>
                           <next installer> <next version> <next program it packs>
                           <update secret key> <release tool>
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.waiting import wait_until  # noqa: E402
from failure_logs import print_logs_if_failed  # noqa: E402
from installed import UNINSTALL_KEY, Installation, run_installer, shell_folder, windows_to_unix  # noqa: E402
from test_windows_program import STARTED, WINE, registry  # noqa: E402

INSTALLER = VERSION = PROGRAM = NEXT_INSTALLER = NEXT_VERSION = NEXT_PROGRAM = SECRET_KEY = RELEASE_TOOL = None
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX_FOLDER = None
SERVICE = "http://127.0.0.1:3001"
MANIFEST = "/desktop/latest.json"
HEALTH = "/api/version"
PACKAGES = "/desktop/packages/"
# What the program names the installer it writes to the temporary folder.
UPDATE_INSTALLERS = "quadrel-atualizacao-*.exe"


def agent(version):
    return f"Quadrel/{version}"


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def requests():
    with urllib.request.urlopen(SERVICE + "/test/events", timeout=10) as answer:
        return [e for e in json.loads(answer.read()) if e["kind"] == "request"]


def seen(path):
    """(path, User-Agent) of the requests for the manifest, a package or the health, in order."""
    return [(PACKAGES if e["path"].startswith(PACKAGES) else e["path"], e["user_agent"]) for e in requests()
            if e["path"] in (MANIFEST, HEALTH) or e["path"].startswith(PACKAGES)
            if path is None or e["path"].startswith(path)]


def update_installers_running():
    """Linux PIDs of processes running an installer the program wrote for an update."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if b"quadrel-atualizacao-" in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def setUpModule():
    global PREFIX_FOLDER
    PREFIX_FOLDER = tempfile.mkdtemp(prefix="quadrel-windows-update-prefix.")
    os.environ["WINEPREFIX"] = os.path.join(PREFIX_FOLDER, "prefix")
    subprocess.run([WINE, "wineboot.exe", "--init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300, check=True)


def tearDownModule():
    subprocess.run([WINESERVER, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=STARTED)
    shutil.rmtree(PREFIX_FOLDER, True)


class WindowsSelfUpdate(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quadrel-windows-update.")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.addCleanup(self.show_logs_on_failure)
        self.installation = Installation()
        self.installation.clear()
        self.addCleanup(self.installation.clear)
        self.temp = windows_to_unix(shell_folder("TEMP"))
        for old in glob.glob(os.path.join(self.temp, UPDATE_INSTALLERS)):
            os.unlink(old)

        with open(os.path.join(self.scratch, "installer.log"), "wb") as log:
            self.assertEqual(run_installer(INSTALLER, "/S", log=log).wait(timeout=STARTED), 0)
        self.assertEqual(self.installation.file_bytes("orvalis-quadrel.exe"), file_bytes(PROGRAM))

        self.release = os.path.join(self.scratch, "release")
        subprocess.run([sys.executable, RELEASE_TOOL, "--installer", NEXT_INSTALLER, "--version", NEXT_VERSION,
                        "--secret-key", SECRET_KEY, "--output", self.release,
                        "--base-url", "{{origin}}/desktop/packages"],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)

    def show_logs_on_failure(self):
        print_logs_if_failed(self, self.scratch, lambda name: name.endswith(".log"))

    def start_service(self, *args):
        log = open(os.path.join(self.scratch, "service.log"), "wb")
        self.addCleanup(log.close)
        service = subprocess.Popen([os.environ["QUADREL_REFERENCE_SERVICE_BIN"], "--port", "3001",
                                    "--updates-dir", self.release, *args], stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: (service.kill(), service.wait()))
        wait_until(lambda: service.poll() is not None or b"listening on" in file_bytes(log.name), STARTED,
                   "the reference service listens")
        self.assertIsNone(service.poll(), "the reference service runs")

    def launch(self):
        """The installed program, started directly, so that its exit status is seen."""
        log = open(os.path.join(self.scratch, "program.log"), "wb")
        self.addCleanup(log.close)
        program = subprocess.Popen([WINE, self.installation.exe], stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
        return program

    def test_a_signed_newer_installer_is_installed_and_the_new_version_runs(self):
        self.start_service()
        old = self.launch()
        self.assertEqual(old.wait(timeout=2 * STARTED), 0, "the old version ends with 0 once the installer runs")

        wait_until(lambda: seen(HEALTH), 2 * STARTED, "a version of the program probes the service")
        # Who asked for what: the old version found and fetched the installer,
        # the new one found nothing newer and went on to the service.
        self.assertEqual(seen(None)[:4], [(MANIFEST, agent(VERSION)), (PACKAGES, agent(VERSION)),
                                          (MANIFEST, agent(NEXT_VERSION)), (HEALTH, agent(NEXT_VERSION))])
        self.assertEqual({ua for _, ua in seen(HEALTH)}, {agent(NEXT_VERSION)})

        where = self.installation
        self.assertEqual(len(where.running()), 1, "the new version runs, once")
        self.assertEqual(where.file_bytes("orvalis-quadrel.exe"), file_bytes(NEXT_PROGRAM))
        self.assertRegex(registry(UNINSTALL_KEY, "DisplayVersion"), rf"REG_SZ\s+{NEXT_VERSION}\s")

    def test_a_tampered_installer_is_refused_and_nothing_is_started(self):
        self.start_service("--tamper-packages")
        program = self.launch()

        wait_until(lambda: seen(HEALTH), 2 * STARTED, "the probe starts after the refused update")
        self.assertEqual(seen(None)[:3], [(MANIFEST, agent(VERSION)), (PACKAGES, agent(VERSION)),
                                          (HEALTH, agent(VERSION))])
        self.assertIsNone(program.poll(), "the old version runs on")
        self.assertEqual(len(self.installation.running()), 1, "and no other copy was started")
        self.assertEqual(update_installers_running(), [], "no installer was started")
        self.assertEqual(glob.glob(os.path.join(self.temp, UPDATE_INSTALLERS)), [], "none was even written")
        self.assertEqual(self.installation.file_bytes("orvalis-quadrel.exe"), file_bytes(PROGRAM))
        self.assertRegex(registry(UNINSTALL_KEY, "DisplayVersion"), rf"REG_SZ\s+{VERSION}\s")


if __name__ == "__main__":
    (INSTALLER, VERSION, PROGRAM, NEXT_INSTALLER, NEXT_VERSION, NEXT_PROGRAM, SECRET_KEY,
     RELEASE_TOOL) = sys.argv[1:9]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[9:])
