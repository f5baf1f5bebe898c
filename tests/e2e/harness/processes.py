"""Processes that a test starts, and stopping them, their descendants included, by PID.

The program under test starts helper processes of its own (the web engine's
web and network processes). They are found through /proc before the program
is stopped, and the test process makes itself a child subreaper so that a
helper whose parent died is re-parented to the test, where it can be reaped
instead of lingering as a zombie of init.
"""

import ctypes
import os
import signal
import subprocess
import time

from .waiting import WaitTimeout

_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)


def become_subreaper():
    if _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _die_with_parent():
    # If the test process is killed (a CTest time-out), its direct children
    # get SIGTERM instead of running on unattended.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _stat_fields(pid):
    """(state, ppid, start time) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode("utf-8", "replace")
    except (FileNotFoundError, ProcessLookupError):
        return None
    # The command name is in parentheses and may itself contain spaces.
    rest = raw[raw.rindex(")") + 2:].split()
    return rest[0], int(rest[1]), int(rest[19])


class ProcessRef:
    """A PID pinned to one process by its start time, so a reused PID is never signalled."""

    def __init__(self, pid):
        fields = _stat_fields(pid)
        self.pid = pid
        self.start_time = fields[2] if fields else None

    def alive(self):
        fields = _stat_fields(self.pid)
        return (fields is not None and fields[2] == self.start_time
                and fields[0] not in ("Z", "X"))

    def is_my_zombie(self):
        fields = _stat_fields(self.pid)
        return (fields is not None and fields[2] == self.start_time
                and fields[0] == "Z" and fields[1] == os.getpid())

    def signal(self, signum):
        if self.alive():
            try:
                os.kill(self.pid, signum)
            except ProcessLookupError:
                pass

    def __repr__(self):
        return f"ProcessRef({self.pid})"


def descendants(pid):
    """All processes below pid, parents before children."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(int(entry))
            if fields:
                children.setdefault(fields[1], []).append(int(entry))
    found, queue = [], list(children.get(pid, []))
    while queue:
        child = queue.pop(0)
        found.append(child)
        queue.extend(children.get(child, []))
    return [ProcessRef(p) for p in found]


def my_children():
    """Direct children of the test process, orphans re-parented to it included."""
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(int(entry))
            if fields and fields[1] == me:
                found.append(ProcessRef(int(entry)))
    return found


def reap(refs):
    """Collect the exit status of re-parented orphans that have ended."""
    for ref in refs:
        if ref.is_my_zombie():
            try:
                os.waitpid(ref.pid, os.WNOHANG)
            except ChildProcessError:
                pass


def stop_refs(refs, grace=5.0):
    """SIGTERM, then SIGKILL for whatever is still alive after grace seconds."""
    refs = [r for r in refs if r.alive()]
    for ref in refs:
        ref.signal(signal.SIGTERM)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        reap(refs)
        if not any(r.alive() for r in refs):
            return []
        time.sleep(0.05)
    survivors = [r for r in refs if r.alive()]
    for ref in survivors:
        ref.signal(signal.SIGKILL)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(r.alive() for r in survivors):
        reap(survivors)
        time.sleep(0.05)
    reap(survivors)
    return survivors


class Process:
    """One started command with its output in files (a pipe would fill up and block it)."""

    def __init__(self, argv, env, log_dir, name, pass_fds=()):
        self.argv = list(argv)
        self.name = name
        self.stdout_path = os.path.join(log_dir, f"{name}.stdout")
        self.stderr_path = os.path.join(log_dir, f"{name}.stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(
                self.argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                pass_fds=pass_fds, preexec_fn=_die_with_parent)
        self.pid = self.popen.pid
        self.ref = ProcessRef(self.pid)

    def running(self):
        return self.popen.poll() is None

    @property
    def returncode(self):
        return self.popen.poll()

    def wait_exit(self, timeout):
        """The exit status, or WaitTimeout if the process is still running after timeout seconds."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} (pid {self.pid}) still running after {timeout:g} s") from None

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, grace=5.0):
        """Stop the process and every process below it; return whatever survived SIGKILL."""
        below = descendants(self.pid)
        survivors = []
        if self.running():
            self.popen.terminate()
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                try:
                    self.popen.wait(grace)
                except subprocess.TimeoutExpired:
                    survivors.append(self.ref)
        # The helpers were listed while the parent still ran: once it is gone
        # they are re-parented and could no longer be found through it.
        return survivors + stop_refs(below, grace)

    def __repr__(self):
        return f"<{self.name} pid {self.pid}>"
