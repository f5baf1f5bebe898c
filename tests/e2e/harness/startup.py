"""Reading the one line a server prints once it is ready (X display number, bus address)."""

import os
import select
import time


def read_ready_line(fd, process, timeout):
    """Read up to the first newline from fd; fail with the server's stderr if it dies or stalls."""
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"{process.name} printed nothing within {timeout:g} s:\n{process.stderr()}")
            readable, _, _ = select.select([fd], [], [], min(left, 0.2))
            if readable:
                chunk = os.read(fd, 4096)
                if not chunk:
                    process.wait_exit(5)
                    raise RuntimeError(
                        f"{process.name} ended with status {process.returncode} before it was ready:\n"
                        f"{process.stderr()}")
                data += chunk
    finally:
        os.close(fd)
    return data.split(b"\n", 1)[0].decode().strip()
