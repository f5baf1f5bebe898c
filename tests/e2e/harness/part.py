"""Runs one part of a test module's tests, so that a long file can be several
CTest entries that run side by side (tests/e2e/CMakeLists.txt).

    /usr/bin/python3 -m harness.part <module> <part> <parts>

The module's tests, in the order unittest lists them, are dealt out in turn:
part k of n runs the k-th, the (k+n)-th, ... So every test is in exactly one
part, a test added to the file lands in one of them with no list to keep,
and the tests of one class stay in their order within each part. For files
whose cases are independent: each part has its own class set-ups, and a test
must not rely on another having run before it.
"""

import sys
import unittest


def listed(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from listed(item)
        else:
            yield item


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: python3 -m harness.part <module> <part> <parts>")
    module, part, parts = argv[0], int(argv[1]), int(argv[2])
    if not 1 <= part <= parts:
        sys.exit(f"part {part} of {parts} does not exist")
    tests = list(listed(unittest.defaultTestLoader.loadTestsFromName(module)))
    mine = tests[part - 1::parts]
    # A part with nothing to run means the file was split into more parts
    # than it has tests: say so rather than pass without running anything.
    if not mine:
        sys.exit(f"{module} has {len(tests)} tests: part {part} of {parts} has none")
    print(f"{module}, part {part} of {parts}: {len(mine)} of its {len(tests)} tests", file=sys.stderr)
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(mine))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main(sys.argv[1:])
