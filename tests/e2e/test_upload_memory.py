"""End-to-end check that the bridge's upload path gives its memory back.

A page backs up large texts in a loop, as a web application would: single
uploads of about 300 KB and texts of more than 2 MiB that go up in pieces,
answered with success or with a refusal. The program's own process (the
host, not the engine's helpers) must stay near the size it had after the
first hundred calls, however many follow: every body, piece and request is
released once its call is answered. Runs inside a private network namespace
(see CMakeLists.txt).
"""

import os
import shutil
import tempfile
import unittest

import quadrel as q
from harness import E2ETestCase
from pages import PageServer, steps_page

# One round: the calls a backup of changed files would make, each above the
# size from which the relay uses the upload path.
SINGLE = 300 * 1000
PIECED = 2 * 1024 * 1024 + 200 * 1024
CALLS_PER_ROUND = 6
ROUNDS_PER_STEP = 100 // CALLS_PER_ROUND + 1
STEPS = 10

# Growth allowed between the first step (about 100 calls) and each later
# one, in the host's memory less its share of mapped files. Measured on this
# page: with the upload path holding on to nothing it moves by at most
# 1.5 MiB either way over a thousand calls (the allocator keeps freed room
# for the next bodies); when every body is kept it grows by some 127 MiB per
# step. The bound leaves ten times the noise for a busier machine and still
# catches a path that keeps only the bodies of one kind of 300 KB call
# (about 5 MiB per step) by the fifth step.
ALLOWED_GROWTH_KIB = 16 * 1024

STEPS_PAGE = steps_page("""
  calls: async ({root, rounds, single, pieced}) => {
    const small = 'a'.repeat(single);
    const large = 'b'.repeat(pieced);
    const missing = root + '/nao-existe';
    const write = (root, rel, data) => attempt('backup_write', {root, rel, data, binary: false});
    const expected = [
      ['single written', () => write(root, 'pequeno.txt', small), (r) => r.ok],
      ['single refused', () => write(missing, 'x.txt', small), (r) => !r.ok],
      ['single bad argument', () => attempt('backup_write', {root, rel: 7, data: small, binary: false}),
       (r) => !r.ok],
      ['pieces written', () => write(root, 'grande.txt', large), (r) => r.ok],
      ['pieces refused', () => write(missing, 'x.txt', large), (r) => !r.ok],
      ['pieces bad argument', () => attempt('backup_write', {root, rel: 7, data: large, binary: false}),
       (r) => !r.ok],
    ];
    const answers = {};
    let unexpected = null;
    for (let round = 0; round < rounds; round++) {
      for (const [name, call, fine] of expected) {
        const answer = await call();
        answers[name] = answer;
        if (!fine(answer) && unexpected === null) unexpected = {name, answer};
      }
    }
    return {calls: rounds * expected.length, answers, unexpected};
  },
""")


def host_memory_kib(pid):
    """(PSS, PSS less its share of mapped files) of the process, in KiB.

    The bodies live in anonymous and shared memory; the share of the
    libraries' pages moves whenever another program on the machine maps or
    unmaps the same libraries, so it is left out of the bound."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("Pss", "Pss_File"):
                fields[name] = int(rest.split()[0])
    return fields["Pss"], fields["Pss"] - fields["Pss_File"]


class UploadMemoryTest(E2ETestCase):
    time_limit = 270

    @classmethod
    def setUpClass(cls):
        q.binary()

    def setUp(self):
        super().setUp()
        self.root = tempfile.mkdtemp(prefix="quadrel-upload-memory-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_host_memory_stays_flat_over_a_thousand_large_calls(self):
        server = PageServer(3001, {"/": STEPS_PAGE})
        self.addCleanup(server.close)
        args = {"root": self.root, "rounds": ROUNDS_PER_STEP, "single": SINGLE, "pieced": PIECED}
        with self.session() as session:
            q.remember_backup_folders(session, self.root)
            program = q.start(session)
            q.wait_shown(session, program)
            calls, figures = 0, []
            for step in range(STEPS):
                report = server.step("calls", q.STARTUP * 2, args)
                self.assertIsNone(report["unexpected"], report["unexpected"])
                calls += report["calls"]
                figures.append((calls, *host_memory_kib(program.pid)))
                table = "\n".join(f"{n:5d} calls: PSS {pss / 1024:7.1f} MiB, without files {own / 1024:7.1f} MiB"
                                  for n, pss, own in figures)
                if step > 0:
                    self.assertLessEqual(figures[-1][2] - figures[0][2], ALLOWED_GROWTH_KIB,
                                         f"host memory after each step of calls:\n{table}")
            print(f"\nhost memory after each step of calls:\n{table}")

        self.assertGreaterEqual(calls, 1000)
        answers = report["answers"]
        self.assertEqual(answers["single written"], {"ok": True, "value": False}, "unchanged after the first")
        self.assertEqual(answers["pieces written"], {"ok": True, "value": False}, "unchanged after the first")
        for name in ("single refused", "pieces refused"):
            self.assertEqual(answers[name], {"ok": False, "reason": "Pasta de backup não encontrada."}, name)
        for name in ("single bad argument", "pieces bad argument"):
            self.assertIn('"rel"', answers[name]["reason"], name)
        with open(os.path.join(self.root, "grande.txt"), "rb") as f:
            self.assertEqual(f.read(), b"b" * PIECED)
        self.assertEqual(sorted(os.listdir(self.root)), ["grande.txt", "pequeno.txt"])


if __name__ == "__main__":
    unittest.main()
