#!/usr/bin/env python3
"""Signs the packages the Windows tests sign, with the real minisign command,
on the Linux machine that builds the tests: Wine cannot run the command.

    sign_fixtures.py MINISIGN LIST OUTPUT [NAME=FILE ...]

LIST names one package a line: the key, the format (prehashed or legacy), the
trusted comment and the content, in shell quoting. The content is
"pattern MUL ADD SIZE" (byte i is i*MUL+ADD modulo 256), "text TEXT" (with
Python's backslash escapes) or "file NAME" (a FILE given on the command line).
OUTPUT receives each key pair as KEY.pub and KEY.key, and each signature as
the SHA-256 of "KEY\\nFORMAT\\nCOMMENT\\n" followed by the content, in hex,
with ".minisig": the name minisign_tool_win32.cpp looks for.
"""
import hashlib
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile


def content_of(spec, files):
    kind, *rest = spec
    if kind == "pattern":
        mul, add, size = (int(x) for x in rest)
        return bytes((i * mul + add) % 256 for i in range(size))
    if kind == "text":
        return " ".join(rest).encode("latin-1").decode("unicode_escape").encode("latin-1")
    if kind == "file":
        return pathlib.Path(files[rest[0]]).read_bytes()
    raise SystemExit(f"unknown content: {spec}")


def main():
    minisign, listing, output = sys.argv[1:4]
    files = dict(arg.split("=", 1) for arg in sys.argv[4:])
    out = pathlib.Path(output)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "check": True}
    with tempfile.TemporaryDirectory() as work:
        package = pathlib.Path(work) / "package"
        for line in pathlib.Path(listing).read_text().splitlines():
            words = shlex.split(line, comments=True)
            if not words:
                continue
            key, form, comment, *spec = words
            if form not in ("prehashed", "legacy"):
                raise SystemExit(f"unknown format: {line}")
            if not (out / f"{key}.pub").exists():
                subprocess.run([minisign, "-G", "-W", "-p", out / f"{key}.pub", "-s", out / f"{key}.key"], **quiet)
            content = content_of(spec, files)
            package.write_bytes(content)
            signature = pathlib.Path(work) / "package.minisig"
            subprocess.run([minisign, "-S", *(["-l"] if form == "legacy" else []), "-s", out / f"{key}.key",
                            "-m", package, "-x", signature, "-t", comment], **quiet)
            name = hashlib.sha256(f"{key}\n{form}\n{comment}\n".encode() + content).hexdigest()
            signature.replace(out / f"{name}.minisig")
    (out / "stamp").write_text("")


main()
