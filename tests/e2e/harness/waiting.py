"""Bounded waiting: the only way e2e tests let time pass.

A test never sleeps to let something happen; it waits for the condition it
needs, with a deadline that only matters when the program is broken.
"""

import time


class WaitTimeout(AssertionError):
    """A condition did not come true before its deadline.

    It is an AssertionError so that unittest reports a failure of the
    program under test, not an error of the test.
    """


def wait_until(predicate, timeout, message, interval=0.05):
    """Return the first truthy value of predicate(), polling until timeout seconds.

    The predicate is always tried once more after the deadline has passed, so
    a slow machine that wakes up late still gets a fair last look.
    """
    deadline = time.monotonic() + timeout
    while True:
        late = time.monotonic() >= deadline
        value = predicate()
        if value:
            return value
        if late:
            raise WaitTimeout(f"not within {timeout:g} s: {message}")
        time.sleep(interval)


def holds_throughout(predicate, duration, message, interval=0.1):
    """Check predicate() at every interval for duration seconds; fail the first time it is false.

    For things that must never happen (a window that must stay hidden) there is
    no event to wait for, so the check watches a bounded stretch of time
    instead; it proves nothing about what happens after the stretch.
    """
    deadline = time.monotonic() + duration
    checks = 0
    while True:
        if not predicate():
            raise AssertionError(f"after {checks} good checks: {message}")
        checks += 1
        if time.monotonic() >= deadline:
            return checks
        time.sleep(interval)
