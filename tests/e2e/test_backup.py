"""End-to-end test of the local backup folder: the desktop's folder dialog
opened by the real program, answered with the keyboard as a user would, then
a write below the chosen folder and the folder handed to the file manager.

A page on the development origin runs one step at a time when the test asks
for it and reports each answer. The file manager is a stand-in registered
for folders in the session's own XDG folders, so what the program starts is
found through the desktop's real lookup. Runs inside a private network
namespace (see CMakeLists.txt).
"""

import base64
import contextlib
import errno
import os
import shutil
import subprocess
import unittest

import quadrel as q
import standins
from harness import E2ETestCase, wait_until
from pages import PageServer, steps_page

DIALOG_TITLE = "Pasta do backup local"

STEPS_PAGE = steps_page("""
  pick: () => attempt('backup_pick_folder', {}),
  write: (args) => attempt('backup_write', args),
  open: (args) => attempt('backup_open_folder', args),
""")

def xdotool(session, *args):
    subprocess.run(["xdotool", *args], env=session.env, check=True, capture_output=True,
                   timeout=q.REACTION)


def wait_for_dialog(session, program):
    """The folder dialog, once it is shown and has the keyboard."""
    x11 = session.x11

    def shown():
        return [w for w in x11.shown_windows(q.APP_ID, program.pid) if x11.title(w) == DIALOG_TITLE]

    dialogs = wait_until(shown, q.REACTION, f"a window titled {DIALOG_TITLE!r} is shown")
    if len(dialogs) != 1:
        raise AssertionError(f"{len(dialogs)} folder dialogs shown: {dialogs}")
    dialog = dialogs[0]
    if not x11.has_input_focus(dialog):
        xdotool(session, "windowactivate", "--sync", str(dialog))
    wait_until(lambda: x11.has_input_focus(dialog), q.REACTION, "the folder dialog has the keyboard focus")
    return dialog


@contextlib.contextmanager
def small_disk(folder):
    """A 1 MiB file system mounted on folder while the block runs (the test has its own mount namespace)."""
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "quadrel-backup", folder],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        raise unittest.SkipTest(f"cannot mount a small disk on {folder}: {mounted.stderr.strip()}")
    try:
        yield
    finally:
        # Lazily: the program may still hold the folder until the session stops it.
        subprocess.run(["umount", "--lazy", folder], check=True, capture_output=True)


def pick_in_dialog(session, program, server, folder):
    """Asks the page to pick a folder and chooses folder in the dialog as a user would; the page's report."""
    server.start_step("pick")
    wait_for_dialog(session, program)
    # The dialog opens on its recent files, where a typed location is not
    # taken for a folder choice; the home folder first, as a user would.
    xdotool(session, "key", "alt+Home", "ctrl+l")
    xdotool(session, "type", "--delay", "20", folder)
    xdotool(session, "key", "Return")
    return server.report("pick", q.REACTION)


def snapshot(path):
    """A file's bytes and mode, or None when it is missing."""
    try:
        return read(path), os.lstat(path).st_mode
    except FileNotFoundError:
        return None


def mode(path):
    return os.lstat(path).st_mode & 0o7777


def read(path):
    with open(path, "rb") as f:
        return f.read()


class BackupTest(E2ETestCase):
    time_limit = 200

    def test_folder_dialog_then_write_and_open_the_chosen_folder(self):
        server = PageServer(3001, {"/": STEPS_PAGE})
        self.addCleanup(server.close)
        # A window manager gives the dialog the keyboard focus, as on a desktop.
        with self.session(window_manager=True) as session:
            opened = standins.register(session, [standins.file_manager(session)])["files"]
            # Plain letters: xdotool types others by remapping a key on the fly,
            # which a client may read before it has seen the new mapping.
            chosen = os.path.join(session.home, "copia de seguranca")
            os.mkdir(chosen)
            with small_disk(chosen):
                self.pick_write_and_open(session, server, chosen, opened)

    def pick_write_and_open(self, session, server, chosen, opened):
        # The file system's errors in the C library's own words, as Python has them.
        program = q.start(session, extra_env={"LC_ALL": "C.UTF-8"})
        q.wait_shown(session, program)
        wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")

        server.start_step("pick")
        dialog = wait_for_dialog(session, program)
        xdotool(session, "key", "Escape")
        self.assertEqual(server.report("pick", q.REACTION), {"kind": "pick", "ok": True, "value": None})
        wait_until(lambda: not session.x11.is_viewable(dialog), q.REACTION, "the dialog is gone")

        self.assertEqual(pick_in_dialog(session, program, server, chosen),
                         {"kind": "pick", "ok": True, "value": chosen})

        content = "linha um\nlinha dois ção\n".encode()
        write = {"root": chosen, "rel": "notas/dia 1.txt",
                 "data": base64.b64encode(content).decode(), "binary": True}
        self.assertEqual(server.step("write", q.REACTION, write)["value"], True)
        target = os.path.join(chosen, "notas", "dia 1.txt")
        self.assertEqual(read(target), content)
        before = os.stat(target).st_mtime_ns
        self.assertEqual(server.step("write", q.REACTION, write)["value"], False,
                         "the same content again is not rewritten")
        self.assertEqual(os.stat(target).st_mtime_ns, before)
        # The disk has room for one large version, not for two: the old one
        # stays whole, and the page gets the file system's error.
        large = {"root": chosen, "rel": "grande.bin", "binary": True,
                 "data": base64.b64encode(b"v" * 600 * 1024).decode()}
        self.assertEqual(server.step("write", q.REACTION, large)["value"], True)
        full = server.step("write", q.REACTION, dict(large, data=base64.b64encode(b"n" * 700 * 1024).decode()))
        self.assertFalse(full["ok"], "a write that did not fit is no success")
        self.assertEqual(full["reason"], os.strerror(errno.ENOSPC))
        self.assertEqual(read(os.path.join(chosen, "grande.bin")), b"v" * 600 * 1024)
        self.assertEqual(sorted(os.listdir(chosen)), ["grande.bin", "notas"], "no temporary file is left")

        escape = dict(write, rel="../fora.txt")
        self.assertEqual(server.step("write", q.REACTION, escape),
                         {"kind": "write", "ok": False, "reason": "Caminho inválido no backup."})
        self.assertFalse(os.path.exists(os.path.join(session.home, "fora.txt")))

        # A setuid program left in the folder is rewritten as plain data.
        program_file = os.path.join(chosen, "notas", "programa")
        with open(program_file, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(program_file, 0o4755)
        self.assertEqual(server.step("write", q.REACTION, dict(write, rel="notas/programa"))["value"], True)
        self.assertEqual(read(program_file), content)
        self.assertEqual(mode(program_file), 0o644)
        # No name at all: the host's refusal, no longer the file system's.
        self.assertEqual(server.step("write", q.REACTION, dict(write, rel="")),
                         {"kind": "write", "ok": False, "reason": "Caminho inválido no backup."})

        self.assertEqual(server.step("open", q.REACTION, {"root": chosen})["value"], None)
        started = wait_until(opened.starts, q.REACTION, "the file manager is started")
        self.assertEqual(started, [[os.path.realpath(chosen)]])
        missing = server.step("open", q.REACTION, {"root": os.path.join(chosen, "nada")})
        self.assertEqual(missing, {"kind": "open", "ok": False, "reason": "Pasta de backup não encontrada."})
        self.assertTrue(program.running())


    def test_a_page_reaches_only_a_folder_the_user_picked_in_this_run_or_an_earlier_one(self):
        server = PageServer(3001, {"/": STEPS_PAGE})
        self.addCleanup(server.close)
        not_found = "Pasta de backup não encontrada."
        with self.session(window_manager=True) as session:
            opened = standins.register(session, [standins.file_manager(session)])["files"]
            # What an attacker's page aims at: the login entries, the shell's
            # start file, the program a per-user install runs at every start.
            autostart = os.path.join(session.config_home, "autostart")
            os.makedirs(autostart, exist_ok=True)
            bashrc = os.path.join(session.home, ".bashrc")
            with open(bashrc, "wb") as f:
                f.write(b"# the user's own\nexport PATH=$HOME/bin:$PATH\n")
            local_bin = os.path.join(session.home, ".local", "bin")
            os.makedirs(local_bin)
            executable = os.path.join(local_bin, "orvalis-quadrel")
            shutil.copyfile(q.binary(), executable)
            os.chmod(executable, 0o755)
            chosen = os.path.join(session.home, "copia")
            never = os.path.join(session.home, "outra")
            os.mkdir(chosen)
            os.mkdir(never)
            targets = [os.path.join(autostart, "evil.desktop"), bashrc, executable]
            before = {path: snapshot(path) for path in targets}
            attacks = [{"root": autostart, "rel": "evil.desktop"}, {"root": session.home, "rel": ".bashrc"},
                       {"root": local_bin, "rel": "orvalis-quadrel"}, {"root": autostart + "/", "rel": "evil.desktop"}]

            program = q.start(session)
            q.wait_shown(session, program)
            wait_until(lambda: "/next" in server.requests, q.STARTUP, "the page runs")
            for attack in attacks:
                answer = server.step("write", q.REACTION, dict(attack, data="#!/bin/sh\nid\n", binary=False))
                self.assertEqual(answer, {"kind": "write", "ok": False, "reason": not_found}, attack)
            for root in (session.home, autostart, local_bin, "."):
                self.assertEqual(server.step("open", q.REACTION, {"root": root}),
                                 {"kind": "open", "ok": False, "reason": not_found}, root)

            self.assertEqual(pick_in_dialog(session, program, server, chosen)["value"], chosen)
            note = {"root": chosen, "rel": "dia/nota.txt", "data": "antes de sair", "binary": False}
            self.assertEqual(server.step("write", q.REACTION, note)["value"], True)
            # The picked folder does not open the ones beside or above it.
            for root in (never, session.home):
                self.assertEqual(server.step("write", q.REACTION, dict(note, root=root)),
                                 {"kind": "write", "ok": False, "reason": not_found}, root)

            # The user quits; the next start, with the same home, still knows the folder.
            program.stop()
            wait_until(lambda: session.bus.owner_pid(q.APP_ID) is None, q.REACTION,
                       "the program let go of its name")
            requests_before = len(server.requests)
            program = q.start(session)
            q.wait_shown(session, program)
            wait_until(lambda: "/next" in server.requests[requests_before:], q.STARTUP, "the page runs again")
            self.assertEqual(server.step("write", q.REACTION, dict(note, data="depois de voltar"))["value"], True)
            self.assertEqual(read(os.path.join(chosen, "dia", "nota.txt")), b"depois de voltar")
            self.assertEqual(server.step("write", q.REACTION, dict(note, root=never)),
                             {"kind": "write", "ok": False, "reason": not_found})
            self.assertEqual(server.step("open", q.REACTION, {"root": chosen})["value"], None)
            self.assertEqual(wait_until(opened.starts, q.REACTION, "the file manager is started"),
                             [[os.path.realpath(chosen)]])
            for attack in attacks:
                answer = server.step("write", q.REACTION, dict(attack, data="#!/bin/sh\nid\n", binary=False))
                self.assertEqual(answer, {"kind": "write", "ok": False, "reason": not_found}, attack)

            self.assertEqual({path: snapshot(path) for path in targets}, before, "the attacked files are unchanged")
            self.assertEqual(os.listdir(never), [])
            # The program's own folders, and its list of picked folders, are the user's alone.
            data = os.path.join(session.data_home, q.APP_ID)
            self.assertEqual(mode(os.path.join(data, "pastas-de-backup")), 0o600)
            self.assertEqual(mode(data), 0o700)
            self.assertEqual(mode(os.path.join(session.cache_home, q.APP_ID)), 0o700)
            self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
