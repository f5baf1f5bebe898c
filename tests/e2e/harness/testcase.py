"""Base class of the e2e test cases: a time limit per test and the program paths."""

import os
import signal
import unittest

from .session import Session


class TimeLimitExceeded(AssertionError):
    pass


def program_path(variable):
    """The executable named by an environment variable; a clear failure when it is missing."""
    path = os.environ.get(variable)
    if not path:
        raise RuntimeError(
            f"{variable} is not set: point it at the built executable "
            f"(CTest does this; by hand: {variable}=build/host/... /usr/bin/python3 -m unittest ...)")
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"{variable}={path} is not an executable file")
    return path


class E2ETestCase(unittest.TestCase):
    # Generous: a test only comes near it when something hangs, and then the
    # other tests of the file still get their turn.
    time_limit = 150

    def setUp(self):
        def expire(signum, frame):
            raise TimeLimitExceeded(f"{self.id()} still running after {self.time_limit} s")

        previous = signal.signal(signal.SIGALRM, expire)
        signal.alarm(self.time_limit)
        self.addCleanup(signal.signal, signal.SIGALRM, previous)
        self.addCleanup(signal.alarm, 0)

    def session(self, **options):
        return Session(name=self.id(), **options)
