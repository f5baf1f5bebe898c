"""Stand-in desktop applications: a file manager, a browser, a mail client.

Each is a desktop entry in the session's own XDG data folder, made the
default for its types in the session's mimeapps.list, so what the program
starts is found through the desktop's real lookup. Every start leaves its
arguments in a file of its own, written whole (renamed into place).
"""

import os

_SCRIPT = """#!/bin/sh
printf '%%s\\n' "$@" > "%(log)s/$$.tmp" && mv "%(log)s/$$.tmp" "%(log)s/$$.args"
"""


class Standin:
    def __init__(self, session, name, mime_types, exec_code="%f"):
        self.name = name
        self.log_dir = os.path.join(session.root_dir, f"standin-{name}")
        os.mkdir(self.log_dir)
        self.script = self.log_dir + ".sh"
        with open(self.script, "w") as f:
            f.write(_SCRIPT % {"log": self.log_dir})
        os.chmod(self.script, 0o755)
        self.desktop_id = f"standin-{name}.desktop"
        self.mime_types = list(mime_types)
        applications = os.path.join(session.data_home, "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, self.desktop_id), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Stand-in {name}\n"
                    f"Exec={self.script} {exec_code}\nMimeType={';'.join(self.mime_types)};\n")

    def starts(self):
        """The argument lists of every start so far (order of starts not kept)."""
        found = []
        for entry in sorted(os.listdir(self.log_dir)):
            if entry.endswith(".args"):
                with open(os.path.join(self.log_dir, entry), encoding="utf-8") as f:
                    found.append(f.read().splitlines())
        return found


def register(session, standins):
    """Makes each stand-in the default for its types; returns them by name."""
    lines = [f"{mime}={s.desktop_id}" for s in standins for mime in s.mime_types]
    with open(os.path.join(session.config_home, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "\n".join(lines) + "\n")
    return {s.name: s for s in standins}


def file_manager(session):
    return Standin(session, "files", ["inode/directory"])


def browser(session):
    return Standin(session, "browser", ["x-scheme-handler/http", "x-scheme-handler/https", "text/html"], "%u")


def mail_client(session):
    return Standin(session, "mail", ["x-scheme-handler/mailto"], "%u")
