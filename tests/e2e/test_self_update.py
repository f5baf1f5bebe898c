"""End-to-end self-update: the real program, copied into a writable folder of
the test's own, against the bundled reference service that offers the same
program built one version on, signed at test time with the build's update key.

The program reports its version in the User-Agent of its requests, which the
service keeps in its event log: that is how the test sees, from outside,
which version runs. Runs inside a private network namespace (see
CMakeLists.txt), since the service takes the development origin's port.
"""

import os
import shutil
import tempfile
import unittest

import quadrel as q
import releases
from harness import E2ETestCase, holds_throughout, program_path, wait_until
import test_service_link as service_link
from test_service_link import events, reports, service_post

MANIFEST = "/desktop/latest.json"
HEALTH = "/api/version"
PACKAGE_PREFIX = "/desktop/packages/"


def agent(version):
    return f"{q.TITLE}/{version}"


def requests(path_prefix=None):
    return [e for e in events("request") if path_prefix is None or e["path"].startswith(path_prefix)]


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class SelfUpdateTest(E2ETestCase):
    time_limit = 400

    start_service = service_link.ServiceLinkTest.start_service

    def setUp(self):
        super().setUp()
        self.version = os.environ["QUADREL_VERSION"]
        self.next_version = os.environ["QUADREL_NEXT_VERSION"]
        self.folder = tempfile.mkdtemp(prefix="quadrel-self-update-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        # Where a per-user install lives: a folder the user may write.
        self.install_dir = os.path.join(self.folder, "bin")
        os.mkdir(self.install_dir)
        self.installed = os.path.join(self.install_dir, "orvalis-quadrel")
        shutil.copy2(q.binary(), self.installed)
        self.old_program = file_bytes(self.installed)
        self.release = self.publish(program_path("QUADREL_NEXT_BIN"), self.next_version)

    def publish(self, executable, version):
        return releases.publish(executable, version, os.path.join(self.folder, "release"))

    def publish_unchecked(self, executable, version):
        return releases.publish_unchecked(executable, version, os.path.join(self.folder, "mislabelled"))

    def launch(self, session):
        program = session.launch(self.installed)
        wait_until(lambda: not program.running() or session.bus.owner_pid(q.APP_ID) == program.pid,
                   q.STARTUP, f"pid {program.pid} owns {q.APP_ID} on the session bus")
        self.assertTrue(program.running(), program.stderr())
        return program

    @staticmethod
    def both_cursor_phases(session, window):
        """The painted boot page's pixels with its blinking cursor on and off."""
        wait_until(lambda: session.x11.capture(window).bright_fraction() > 0, q.REACTION,
                   "the boot page is painted")
        frames = set()
        wait_until(lambda: frames.add(session.x11.capture(window).rgb) or len(frames) >= 2, q.REACTION,
                   "the cursor blinks")
        return frames

    def assert_old_program_kept(self, program):
        self.assertTrue(program.running(), program.stderr())
        self.assertEqual(os.readlink(f"/proc/{program.pid}/exe"), self.installed,
                         "the running executable must not have been replaced")
        self.assertEqual(file_bytes(self.installed), self.old_program)
        self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"], "no temporary file may stay")

    def test_a_signed_newer_version_is_installed_and_runs(self):
        with self.session() as session:
            self.start_service(session, "--updates-dir", self.release)
            program = self.launch(session)

            health = wait_until(lambda: requests(HEALTH), 2 * q.STARTUP, "a version of the program probes")
            loaded = wait_until(lambda: reports("page-loaded"), q.STARTUP, "the web application loads")
            self.assertTrue(loaded[0]["host_present"])

            # The process replaced itself in place: same PID, new file.
            self.assertTrue(program.running(), program.stderr())
            self.assertEqual(os.readlink(f"/proc/{program.pid}/exe"), self.installed)
            self.assertEqual(file_bytes(self.installed), file_bytes(program_path("QUADREL_NEXT_BIN")))
            self.assertTrue(os.access(self.installed, os.X_OK))
            self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"])
            # The update task runs at a lower priority; the program it
            # restarts into must not inherit that.
            with open(f"/proc/{program.pid}/stat") as stat:
                restarted_nice = int(stat.read().rsplit(")", 1)[1].split()[16])
            self.assertEqual(restarted_nice, os.nice(0), "the new version runs at the priority it was started with")

            # Who asked for what: the old version found and fetched the update,
            # the new one found nothing newer and went on to the service.
            seen = [(e["path"] if not e["path"].startswith(PACKAGE_PREFIX) else PACKAGE_PREFIX, e["user_agent"])
                    for e in requests() if e["path"] in (MANIFEST, HEALTH) or e["path"].startswith(PACKAGE_PREFIX)]
            self.assertEqual(seen[:4], [(MANIFEST, agent(self.version)), (PACKAGE_PREFIX, agent(self.version)),
                                        (MANIFEST, agent(self.next_version)), (HEALTH, agent(self.next_version))])
            self.assertEqual({e["user_agent"] for e in health}, {agent(self.next_version)})

    def test_a_package_that_is_not_its_announced_version_is_installed_once(self):
        # The publisher forgot the version bump: the genuine, correctly signed
        # program of the running version, announced as the next one.
        release = self.publish_unchecked(q.binary(), self.next_version)
        with self.session() as session:
            self.start_service(session, "--updates-dir", release)
            program = self.launch(session)

            loaded = wait_until(lambda: reports("page-loaded"), 2 * q.STARTUP, "the web application loads")
            self.assertTrue(loaded[0]["host_present"])
            self.assertEqual(len(requests(PACKAGE_PREFIX)), 1, "one installation, then no more")
            self.assertTrue(program.running(), program.stderr())
            self.assertEqual({e["user_agent"] for e in requests(HEALTH)}, {agent(self.version)})
            wait_until(lambda: "atualização sem efeito" in program.stderr(), q.REACTION,
                       "the program says why it does not install again")
            self.assertEqual(program.stderr().count("atualização sem efeito"), 1, program.stderr())
            self.assertIn(self.next_version, program.stderr())

            # The service is not asked for the package again, while the
            # program goes on with the web application.
            holds_throughout(lambda: len(requests(PACKAGE_PREFIX)) == 1 and program.running(), 30,
                             "no further package request")
            self.assertEqual(len(reports("page-loaded")), 1, "the web application is not reloaded")

    def test_a_tampered_package_leaves_the_old_version_on_checking_updates(self):
        with self.session() as session:
            # The page on its checking state, as the old version shows it with
            # nothing on offer while the health request is held.
            self.start_service(session, "--updates-dir", self.release, "--offer-update=false", "--hang")
            first = self.launch(session)
            window = q.wait_shown(session, first)
            wait_until(lambda: requests(HEALTH), q.STARTUP, "the probe asks the service")
            checking = self.both_cursor_phases(session, window)
            first.stop()

            service_post("/control", {"offer_update": True, "tamper_packages": True})
            service_post("/test/events/clear", {})
            program = self.launch(session)
            window = q.wait_shown(session, program)
            wait_until(lambda: requests(HEALTH), 2 * q.STARTUP, "the probe starts after the failed update")
            package_requests = requests(PACKAGE_PREFIX)
            self.assertEqual(len(package_requests), 1, "the update was offered and downloaded")
            self.assertLess(package_requests[0]["seq"], requests(HEALTH)[0]["seq"])

            wait_until(lambda: session.x11.capture(window).rgb in checking, q.REACTION,
                       "the boot page is back on CHECKING UPDATES")
            self.assert_old_program_kept(program)
            self.assertEqual({e["user_agent"] for e in requests(HEALTH)}, {agent(self.version)})

            # And the road goes on once the service answers.
            service_post("/control", {"hang": False})
            wait_until(lambda: reports("page-loaded"), q.STARTUP, "the web application loads")
            self.assert_old_program_kept(program)

    def test_a_bad_signature_or_a_service_gone_mid_download_keeps_the_old_version(self):
        package_size = os.path.getsize(program_path("QUADREL_NEXT_BIN"))
        cases = [
            ("badly signed", {"bad_signature": True}),
            ("service gone mid-download", {"cut_packages_at": package_size // 2}),
        ]
        with self.session() as session:
            self.start_service(session, "--updates-dir", self.release)
            for name, switches in cases:
                with self.subTest(name):
                    service_post("/control", {"reset": True, **switches})
                    service_post("/test/events/clear", {})
                    program = self.launch(session)
                    wait_until(lambda: reports("page-loaded"), 2 * q.STARTUP, "the web application loads")
                    self.assertEqual(len(requests(PACKAGE_PREFIX)), 1, "the update was offered")
                    self.assertEqual({e["user_agent"] for e in requests(HEALTH)}, {agent(self.version)})
                    self.assert_old_program_kept(program)
                    program.stop()


if __name__ == "__main__":
    unittest.main()
