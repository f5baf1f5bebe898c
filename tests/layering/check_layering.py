#!/usr/bin/env python3
"""Fails when a part of the host includes a header its layer may not reach.

The portable logic (lib/, backup/) sees the platform only through the seam
(platform/platform.h); each backend and each per-system folder knows nothing
of its counterpart on the other system. Usage:

    check_layering.py [ROOT]   check the tree at ROOT (default: this checkout)
    check_layering.py --cases  check the rules themselves on a table of cases
"""
import pathlib
import re
import sys
import tempfile

# What an include may name, by family. Patterns are searched in the included
# name, case-insensitively (Windows headers are spelt either way).
FAMILIES = {
    "toolkit": (r"^(gtk|gdk|gdk-pixbuf|glib|gobject|gio|gmodule|webkit|webkit2|jsc|javascriptcore|libsoup|dbus"
                r"|x11|wayland-[a-z-]+)(/|\.h$|-)|^(glib|glib-object|gmodule|gdkx)\.h$",
                "a GTK/GLib/WebKitGTK/D-Bus header"),
    "win32": (r"^(windows|windowsx|winsock2?|ws2tcpip|win[a-z0-9]+|shellapi|shlobj|shlobj_core|shobjidl|shobjidl_core|shlwapi|shtypes|shlguid|objbase|objidl|ole2|oleauto|olectl"
              r"|combaseapi|unknwn|comdef|commctrl|commdlg|dwmapi|uxtheme|knownfolders|propkey|propvarutil|sddl"
              r"|aclapi|bcrypt|ncrypt|tlhelp32|psapi|userenv|lmcons|wtsapi32|dbghelp|taskschd|webview2[a-z0-9_]*)"
              r"\.h$|^wrl(/|\.h$)",
              "a Win32/COM/WebView2 header"),
    "gtk-backend": (r"^platform/gtk/", "the GTK backend"),
    "win32-backend": (r"^platform/win32/", "the Windows backend"),
    "posix-system": (r"^system/posix/", "the POSIX system code"),
    "win32-system": (r"^system/win32/", "the Windows system code"),
    "per-system": (r"_(posix|win32)\.h$", "a per-system header"),
}

EVERY_FILE = r""
PORTABLE = "toolkit win32 gtk-backend win32-backend posix-system win32-system per-system"

# Folder under the root, which of its files, what they may not include. The
# first row that matches a file decides; a new folder is one more row.
RULES = [
    ("host/src/lib", EVERY_FILE, PORTABLE),
    ("host/src/backup", EVERY_FILE, PORTABLE),
    ("host/src/system/posix", EVERY_FILE, "win32 win32-system gtk-backend win32-backend"),
    ("host/src/system/win32", EVERY_FILE, "toolkit posix-system gtk-backend win32-backend"),
    ("host/src/platform/gtk", EVERY_FILE, "win32 win32-backend win32-system"),
    ("host/src/platform/win32", EVERY_FILE, "toolkit gtk-backend posix-system"),
]

SOURCES = {".c", ".cc", ".cpp", ".h", ".hpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def rule_for(relative):
    for folder, files, forbidden in RULES:
        if relative.startswith(folder + "/") and re.search(files, relative):
            return folder, forbidden.split()
    return None


def violations(root):
    root = pathlib.Path(root)
    found = []
    for path in sorted(root.glob("host/src/**/*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        rule = rule_for(relative)
        if rule is None:
            continue
        folder, forbidden = rule
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            include = INCLUDE.match(line)
            if not include:
                continue
            name = include.group(2).strip()
            for family in forbidden:
                pattern, what = FAMILIES[family]
                if re.search(pattern, name, re.IGNORECASE):
                    opening, closing = ("<", ">") if include.group(1) == "<" else ('"', '"')
                    found.append(f"{relative}:{number}: includes {opening}{name}{closing}, {what}, "
                                 f"which {folder}/ may not reach")
                    break
    return found


def check_tree(root):
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) cross the layering; the portable logic reaches the "
              f"platform only through platform/platform.h (docs/architecture.md).")
        return 1
    print("layering: every include stays within its layer")
    return 0


# A file, an include in it, and whether the rules must refuse it.
CASES = [
    ("host/src/lib/window/janela.cpp", "<gtk/gtk.h>", True),
    ("host/src/lib/window/janela.cpp", "<glib.h>", True),
    ("host/src/lib/window/janela.cpp", "<glib-object.h>", True),
    ("host/src/lib/window/janela.cpp", "<gio/gio.h>", True),
    ("host/src/lib/window/janela.cpp", "<webkit2/webkit2.h>", True),
    ("host/src/lib/window/janela.cpp", "<libsoup/soup.h>", True),
    ("host/src/lib/window/janela.cpp", "<gdk/gdkwayland.h>", True),
    ("host/src/backup/pasta.cpp", "<Windows.h>", True),
    ("host/src/backup/pasta.cpp", "<shobjidl.h>", True),
    ("host/src/backup/pasta.cpp", "<wrl/client.h>", True),
    ("host/src/backup/pasta.cpp", "<WebView2.h>", True),
    ("host/src/backup/pasta.cpp", "<winhttp.h>", True),
    ("host/src/lib/tray/bandeja.h", '"platform/gtk/main_thread.h"', True),
    ("host/src/lib/tray/bandeja.h", '"platform/win32/registry.h"', True),
    ("host/src/lib/util/url.cpp", '"backup/pasta_win32.h"', True),
    ("host/src/lib/util/url.cpp", '"platform/platform.h"', False),
    ("host/src/lib/util/url.cpp", "<curl/curl.h>", False),
    ("host/src/lib/util/url.cpp", "<string>", False),
    ("host/src/lib/util/url.cpp", "<shared_mutex>", False),
    ("host/src/lib/util/url.cpp", "<sodium.h>", False),
    ("host/src/lib/util/url.cpp", "<sha256.h>", False),
    ("host/src/lib/util/url.cpp", '"util/nomes_windows.h"', False),
    ("host/src/lib/util/url.cpp", '"window/janela_gtk_like.h"', False),
    # Per-system code belongs in system/: a suffix does not let it into lib/.
    ("host/src/lib/util/proxy_sistema_posix.cpp", "<gio/gio.h>", True),
    ("host/src/backup/pasta_win32.cpp", "<windows.h>", True),
    ("host/src/lib/util/url.cpp", '"system/win32/util/pedido_winhttp.h"', True),
    ("host/src/lib/util/url.cpp", '"system/posix/util/libcurl.h"', True),
    ("host/src/system/posix/util/proxy_sistema.cpp", "<gio/gio.h>", False),
    ("host/src/system/win32/util/pedido_winhttp.h", "<winhttp.h>", False),
    ("host/src/system/posix/backup/pasta.cpp", "<fcntl.h>", False),
    ("host/src/system/posix/backup/pasta.cpp", '"system/win32/backup/pasta.h"', True),
    ("host/src/system/posix/backup/pasta.cpp", '"platform/gtk/gobject_ptr.h"', True),
    ("host/src/system/posix/backup/pasta.cpp", "<windows.h>", True),
    ("host/src/system/win32/backup/pasta.cpp", "<windows.h>", False),
    ("host/src/system/win32/backup/pasta.cpp", '"system/posix/util/descritor.h"', True),
    ("host/src/system/win32/backup/pasta.cpp", '"platform/win32/registry.h"', True),
    ("host/src/system/win32/backup/pasta.cpp", "<gio/gio.h>", True),
    ("host/src/platform/gtk/gtk_window.cpp", "<gtk/gtk.h>", False),
    ("host/src/platform/gtk/gtk_window.cpp", '"platform/win32/main_thread.h"', True),
    ("host/src/platform/gtk/gtk_window.cpp", "<windows.h>", True),
    ("host/src/platform/win32/win32_window.cpp", "<windows.h>", False),
    ("host/src/platform/win32/win32_window.cpp", '"platform/gtk/main_thread.h"', True),
    ("host/src/platform/win32/win32_window.cpp", "<glib.h>", True),
    ("host/src/main.cpp", "<gtk/gtk.h>", False),
]


def check_cases():
    failed = 0
    for number, (relative, include, refused) in enumerate(CASES):
        with tempfile.TemporaryDirectory() as scratch:
            path = pathlib.Path(scratch, relative)
            path.parent.mkdir(parents=True)
            path.write_text(f"// case {number}\n#include {include}\n")
            found = violations(scratch)
        expected = [f"{relative}:2: includes {include}"] if refused else []
        if [line.split(",")[0] for line in found] != expected:
            print(f"case {number}: {relative} including {include}: expected {expected or 'no finding'}, "
                  f"found {found or 'none'}")
            failed += 1
    print(f"{len(CASES) - failed} of {len(CASES)} cases decided as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--cases"]:
        sys.exit(check_cases())
    sys.exit(check_tree(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]))
