"""End-to-end: the real program, a per-user copy in a folder of the test's
own, against an update service that offers what it should not: a package
genuinely signed with the build's update key but for another version or
another file, and packages that never end or trickle. Whatever it offers,
the program keeps its executable, byte for byte, and the user reaches the
web application; a download that never ends costs no more memory than the
package limit.

The manifest comes from the reference service (the development origin); the
hostile packages from a small loopback server in this process. Runs inside
a private network namespace (see CMakeLists.txt).
"""

import os
import platform
import shutil
import tempfile
import unittest

import quadrel as q
import releases
from harness import E2ETestCase, program_path, wait_until
from hostile_updates import HostileUpdates
import test_service_link as service_link
from test_service_link import events, reports, service_post
from test_tray import wait_for_item

HEALTH = "/api/version"
PACKAGES = "/desktop/packages/"
MIB = 1024 * 1024
# The most of a package the program reads (host/src/lib/update/limites_atualizacao.h).
PACKAGE_LIMIT = 256 * MIB


def target():
    return "linux-" + {"amd64": "x86_64", "arm64": "aarch64"}.get(platform.machine().lower(),
                                                                   platform.machine().lower())


def release_name(version):
    """The file name the release tool gives the package of version."""
    return f"orvalis-quadrel-{version}-{target()}"


def requests(path_prefix):
    return [e for e in events("request") if e["path"].startswith(path_prefix)]


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def memory_of(pid):
    """(VmHWM, VmRSS) of the process in bytes: its peak and its present resident memory."""
    found = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                found[key] = int(value.split()[0]) * 1024
    return found["VmHWM"], found["VmRSS"]


class HostileUpdatesTest(E2ETestCase):
    time_limit = 800

    start_service = service_link.ServiceLinkTest.start_service

    def setUp(self):
        super().setUp()
        self.version = os.environ["QUADREL_VERSION"]
        self.next_version = os.environ["QUADREL_NEXT_VERSION"]
        self.folder = tempfile.mkdtemp(prefix="quadrel-hostile-updates-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.install_dir = os.path.join(self.folder, "bin")
        os.mkdir(self.install_dir)
        self.installed = os.path.join(self.install_dir, "orvalis-quadrel")
        shutil.copy2(q.binary(), self.installed)
        self.old_program = file_bytes(self.installed)
        self.updates = os.path.join(self.folder, "updates")
        os.mkdir(self.updates)
        self.peer = HostileUpdates()
        self.addCleanup(self.peer.close)

    def package(self, name, trusted_comment, source=None):
        """A copy of source (the next version's program) in the service's
        folder under name, and its signature with that trusted comment."""
        path = os.path.join(self.updates, name)
        shutil.copyfile(source or program_path("QUADREL_NEXT_BIN"), path)
        return releases.sign_as(path, trusted_comment)

    def offer(self, version, url, signature):
        releases.offer(self.updates, version, url, signature)

    def launch(self, session):
        program = session.launch(self.installed)
        wait_until(lambda: not program.running() or session.bus.owner_pid(q.APP_ID) == program.pid,
                   q.STARTUP, f"pid {program.pid} owns {q.APP_ID} on the session bus")
        self.assertTrue(program.running(), program.stderr())
        return program

    def assert_old_program_runs(self, program):
        self.assertTrue(program.running(), program.stderr())
        self.assertEqual(os.readlink(f"/proc/{program.pid}/exe"), self.installed)
        self.assertEqual(file_bytes(self.installed), self.old_program, "the executable must be unchanged")
        self.assertEqual(os.listdir(self.install_dir), ["orvalis-quadrel"], "no temporary file may stay")
        self.assertEqual({e["user_agent"] for e in requests(HEALTH)}, {f"{q.TITLE}/{self.version}"})

    def reaches_the_application(self, program, timeout=2 * q.STARTUP):
        loaded = wait_until(lambda: reports("page-loaded"), timeout, "the web application loads")
        self.assertTrue(loaded[0]["host_present"])
        self.assert_old_program_runs(program)

    def test_packages_signed_for_another_version_or_file_are_refused(self):
        # An old release's own package and signature (version:0.0.1
        # file:<its name>), announced as 99.0.0; the next version's program
        # signed for another file name than the one the manifest gives.
        rollback = self.package(release_name("0.0.1"), f"version:0.0.1 file:{release_name('0.0.1')}")
        named = release_name(self.next_version)
        other_file = self.package(named, f"version:{self.next_version} file:orvalis-quadrel-preview")
        self.peer.redirect("/moved/" + release_name("99.0.0"),
                           "http://127.0.0.1:3001" + PACKAGES + release_name("0.0.1"))
        cases = [
            ("an older release, direct", "99.0.0", "{{origin}}" + PACKAGES + release_name("0.0.1"), rollback),
            ("an older release, redirected to another origin", "99.0.0",
             self.peer.url("/moved/" + release_name("99.0.0")), rollback),
            ("another file's signature", self.next_version, "{{origin}}" + PACKAGES + named, other_file),
        ]
        with self.session() as session:
            self.start_service(session, "--updates-dir", self.updates)
            for name, version, url, signature in cases:
                with self.subTest(name):
                    self.offer(version, url, signature)
                    service_post("/test/events/clear", {})
                    program = self.launch(session)
                    self.reaches_the_application(program)
                    self.assertEqual(len(requests(PACKAGES)), 1, "the package was offered and fetched")
                    program.stop()
            self.assertEqual(self.peer.requests("/moved/" + release_name("99.0.0")), 1)

    def test_an_endless_package_is_refused_at_the_limit_within_its_memory(self):
        genuine = self.package(release_name(self.next_version),
                               f"version:{self.next_version} file:{release_name(self.next_version)}")
        path = "/endless/" + release_name(self.next_version)
        self.peer.endless(path)
        self.offer(self.next_version, self.peer.url(path), genuine)
        with self.session() as session:
            self.start_service(session, "--updates-dir", self.updates)
            program = self.launch(session)
            self.reaches_the_application(program)
            peak, now = memory_of(program.pid)

        sent = self.peer.sent(path)
        print(f"[ memory ] endless package: {sent // MIB} MiB sent, host peak {peak // MIB} MiB, "
              f"{now // MIB} MiB resident afterwards")
        self.assertGreaterEqual(sent, PACKAGE_LIMIT, "read up to the limit")
        # What the sockets' buffers hold beyond what the program took.
        self.assertLess(sent, PACKAGE_LIMIT + 64 * MIB, "and not much further")
        # The package's buffer was given back; at its largest it was the
        # limit, never a copy of it on top.
        self.assertLess(peak - now, PACKAGE_LIMIT + 64 * MIB,
                        f"peak {peak // MIB} MiB with {now // MIB} MiB resident afterwards")

    def test_a_trickling_package_lets_the_user_reach_the_application(self):
        genuine = self.package(release_name(self.next_version),
                               f"version:{self.next_version} file:{release_name(self.next_version)}")
        path = "/slow/" + release_name(self.next_version)
        size = os.path.getsize(program_path("QUADREL_NEXT_BIN"))
        self.peer.trickle(path, size)
        self.offer(self.next_version, self.peer.url(path), genuine)
        with self.session() as session:
            self.start_service(session, "--updates-dir", self.updates)
            program = self.launch(session)
            # Generous: the start-up gives up the download within about a
            # minute; how long exactly is not this test's question.
            self.reaches_the_application(program, timeout=5 * q.STARTUP)
            self.assertEqual(self.peer.requests(path), 1)
            self.assertLess(self.peer.sent(path), size, "the download was given up, not finished")

    def test_the_users_day_an_update_refused_then_quit_and_started_again(self):
        rollback = self.package(release_name("0.0.1"), f"version:0.0.1 file:{release_name('0.0.1')}")
        self.offer("99.0.0", "{{origin}}" + PACKAGES + release_name("0.0.1"), rollback)
        with self.session(tray=True) as session:
            self.start_service(session, "--updates-dir", self.updates)
            program = self.launch(session)
            self.reaches_the_application(program)

            wait_for_item(session, program).click("Sair")
            self.assertEqual(program.wait_exit(q.REACTION), 0)
            self.assertEqual(file_bytes(self.installed), self.old_program)

            service_post("/test/events/clear", {})
            again = self.launch(session)
            self.reaches_the_application(again)
            self.assertEqual(len(requests(PACKAGES)), 1, "offered again, refused again")


if __name__ == "__main__":
    unittest.main()
