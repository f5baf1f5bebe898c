"""The logs a Windows end-to-end test leaves, printed when it failed."""

import os
import sys


def failed(test):
    # A cleanup runs as a part of its own, whose outcome starts out good: the
    # test's own failures and errors are already in the result.
    result = getattr(getattr(test, "_outcome", None), "result", None)
    return result is not None and any(case is test for case, _ in result.errors + result.failures)


def print_logs_if_failed(test, folder, wanted=lambda name: True):
    """For addCleanup: every log in folder (the names wanted) to standard error."""
    if not failed(test):
        return
    for name in sorted(os.listdir(folder)):
        if wanted(name):
            with open(os.path.join(folder, name), errors="replace") as log:
                print(f"--- {name}\n{log.read()}", file=sys.stderr)
