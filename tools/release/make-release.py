#!/usr/bin/python3
"""Publishes a built Quadrel executable, Windows installer, or both, as an update.

Signs a copy of each with minisign and writes the update manifest
(latest.json) next to them, in the layout the update server serves:
latest.json at the manifest address, the packages under the base URL.
See README.md in this folder.
"""

import argparse
import base64
import datetime
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

# semver 2.0.0, as the host reads it: no "v", no leading zeros.
SEMVER = re.compile(
    r"^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
    r"(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
    r"(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$"
)

# The manifest's target names, as the host names its own build.
ARCHITECTURES = {"x86_64": "x86_64", "amd64": "x86_64", "aarch64": "aarch64", "arm64": "aarch64",
                 "i686": "i686", "i386": "i686", "armv7l": "armv7", "riscv64": "riscv64"}


# What every build carries in its file (host/src/lib/app/contexto_gerado.cpp.in):
# the version it was built as, between two zero bytes.
VERSION_MARK = re.compile(rb"\x00orvalis-quadrel-version:([0-9A-Za-z.+-]+)(?=\x00)")


# The update key the build compiled in (QUADREL_UPDATE_PUBKEY: base64 of the
# minisign public-key file), after the same kind of mark.
KEY_MARK = re.compile(rb"\x00orvalis-quadrel-update-key:([A-Za-z0-9+/=]+)(?=\x00)")


# The Windows installer compresses the program inside it; what it names
# itself is its version resource's ProductVersion (packaging/windows/quadrel.nsi),
# a UTF-16 string after the key, itself padded to four bytes.
INSTALLER_MARK = re.compile("ProductVersion\0".encode("utf-16-le") + rb"(?:\x00\x00)?((?:[0-9A-Za-z.+-]\x00)+)\x00\x00")
# The installer names the update key of the program it carries in its version
# resource too (UpdateKey), in the same form.
INSTALLER_KEY_MARK = re.compile("UpdateKey\0".encode("utf-16-le") + rb"(?:\x00\x00)?((?:[A-Za-z0-9+/=]\x00)+)\x00\x00")
WINDOWS_TARGET = "windows-x86_64"


class Refusal(Exception):
    """A publisher's mistake: nothing is written, the message says what to do."""


def executable_version(path):
    """The version a Quadrel executable was built as, or None when it carries none (or several)."""
    with open(path, "rb") as f:
        found = {match.group(1).decode("ascii") for match in VERSION_MARK.finditer(f.read())}
    return found.pop() if len(found) == 1 else None


def installer_version(path):
    """The version a Quadrel installer names itself, or None when it names none (or several)."""
    with open(path, "rb") as f:
        content = f.read()
    if not content.startswith(b"MZ"):
        return None
    found = {match.group(1).decode("utf-16-le") for match in INSTALLER_MARK.finditer(content)}
    return found.pop() if len(found) == 1 else None


def executable_key(path):
    """The update key built into a Quadrel executable (the minisign public-key
    file's text), or None when it carries none (or several)."""
    with open(path, "rb") as f:
        found = {match.group(1) for match in KEY_MARK.finditer(f.read())}
    return _public_key_file(found.pop()) if len(found) == 1 else None


def installer_key(path):
    """The update key a Quadrel installer names for the program inside, or None."""
    with open(path, "rb") as f:
        content = f.read()
    if not content.startswith(b"MZ"):
        return None
    found = {match.group(1).decode("utf-16-le").encode("ascii") for match in INSTALLER_KEY_MARK.finditer(content)}
    return _public_key_file(found.pop()) if len(found) == 1 else None


def _public_key_file(encoded):
    try:
        text = base64.b64decode(encoded, validate=True).decode("utf-8")
    except (ValueError, UnicodeDecodeError):
        return None
    return text if text.startswith("untrusted comment:") else None


def semver_key(version):
    """A sort key with semver 2.0.0 precedence: a pre-release sorts before its
    release, numeric identifiers numerically and before alphanumeric ones,
    build metadata ignored."""
    match = SEMVER.match(version)
    core = tuple(int(match.group(i)) for i in (1, 2, 3))
    if match.group(4) is None:
        return core, (1,)
    identifiers = tuple((0, int(part), "") if part.isdigit() else (1, 0, part) for part in match.group(4).split("."))
    return core, (0, identifiers)


def default_target():
    machine = platform.machine().lower()
    return "linux-" + ARCHITECTURES.get(machine, machine)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Sign a Quadrel executable, Windows installer or both, "
                                                 "and write latest.json for them.")
    parser.add_argument("--executable", help="the built program to publish")
    parser.add_argument("--installer", help=f"the built Windows installer to publish, as {WINDOWS_TARGET}")
    parser.add_argument("--version", required=True, help="its semantic version, e.g. 0.1.12")
    parser.add_argument("--secret-key", required=True, help="minisign secret key file")
    parser.add_argument("--output", required=True, help="folder that receives latest.json and the package")
    parser.add_argument("--base-url", required=True,
                        help="where the package will be downloaded from, without the file name, "
                             "e.g. http://localhost:3001/desktop/packages")
    parser.add_argument("--target", default=default_target(), help="manifest target (default: %(default)s)")
    parser.add_argument("--notes", default="", help="release notes for the manifest")
    parser.add_argument("--package-name", help="file name of the package (default: orvalis-quadrel-VERSION-TARGET)")
    parser.add_argument("--installer-name",
                        help=f"file name of the installer (default: orvalis-quadrel-VERSION-{WINDOWS_TARGET}-setup.exe)")
    parser.add_argument("--minisign", default="minisign", help="the minisign command (default: %(default)s)")
    args = parser.parse_args(argv)

    if not SEMVER.match(args.version):
        parser.error(f"--version {args.version!r} is not a semantic version")
    if args.executable is None and args.installer is None:
        parser.error("nothing to publish: give --executable, --installer or both")
    for option, path in (("--executable", args.executable), ("--installer", args.installer)):
        if path is not None and not os.path.isfile(path):
            parser.error(f"{option} {path!r} is not a file")
    if args.installer is not None and args.target == WINDOWS_TARGET and args.executable is not None:
        parser.error(f"--target {WINDOWS_TARGET} is the installer's: the executable needs another")
    if not os.path.isfile(args.secret_key):
        parser.error(f"--secret-key {args.secret_key!r} is not a file")
    if not re.match(r"^https?://", args.base_url) and not args.base_url.startswith("{{origin}}"):
        parser.error("--base-url must be an http or https URL")
    # A package that is not the version its manifest names installs, restarts
    # as the old version, and is offered again at the next check.
    for path, version_of, kind in ((args.executable, executable_version, "executable"),
                                   (args.installer, installer_version, "installer")):
        if path is None:
            continue
        built_as = version_of(path)
        if built_as is None:
            parser.error(f"{path!r} carries no Quadrel version: is it a Quadrel {kind}?")
        if built_as != args.version:
            parser.error(f"{path!r} was built as version {built_as}, not {args.version}: "
                         f"bump the version in CMakeLists.txt and build again, or publish it as {built_as}")
    for path, key_of, kind in ((args.executable, executable_key, "executable"),
                               (args.installer, installer_key, "installer")):
        if path is not None and key_of(path) is None:
            parser.error(f"{path!r} carries no update key: is it a Quadrel {kind} of this version?")
    if args.package_name is None:
        args.package_name = f"orvalis-quadrel-{args.version}-{args.target}"
    if args.installer_name is None:
        args.installer_name = f"orvalis-quadrel-{args.version}-{WINDOWS_TARGET}-setup.exe"
    for option, name in (("--package-name", args.package_name), ("--installer-name", args.installer_name)):
        if "/" in name or "\\" in name or name.startswith(".") or not name:
            parser.error(f"{option} must be a plain file name")
    if args.executable is not None and args.installer is not None and args.package_name == args.installer_name:
        parser.error("--package-name and --installer-name must differ")
    return args


def packages(args):
    """(target, file to publish, its package name, file mode, its update key) for everything the release carries."""
    found = []
    if args.executable is not None:
        found.append((args.target, args.executable, args.package_name, 0o755, executable_key(args.executable)))
    if args.installer is not None:
        found.append((WINDOWS_TARGET, args.installer, args.installer_name, 0o644, installer_key(args.installer)))
    return found


def write_atomically(path, data, mode):
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def sign(args, package, package_name=None):
    signature = package + ".minisig"
    comment = f"version:{args.version} file:{package_name or args.package_name}"
    # Standard input stays the terminal's, so an encrypted key can ask for its password.
    command = [args.minisign, "-S", "-s", args.secret_key, "-m", package, "-x", signature, "-t", comment]
    result = subprocess.run(command, stdout=subprocess.DEVNULL)
    if result.returncode != 0:
        raise SystemExit(f"minisign could not sign {package} (exit status {result.returncode})")
    with open(signature, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def manifest(args, signatures):
    """The manifest of the signed packages: signatures maps each target to (package name, signature)."""
    published = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    return {
        "version": args.version,
        "notes": args.notes,
        "pub_date": published.isoformat().replace("+00:00", "Z"),
        "platforms": {target: {"url": args.base_url.rstrip("/") + "/" + urllib.parse.quote(name),
                               "signature": signature}
                      for target, (name, signature) in signatures.items()},
    }


def published_manifest(output):
    """The latest.json already in the output folder, or None when there is none."""
    path = os.path.join(output, "latest.json")
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    try:
        existing = json.loads(text)
        version = existing["version"]
        platforms = existing["platforms"]
        if not isinstance(version, str) or not SEMVER.match(version) or not isinstance(platforms, dict):
            raise ValueError
    except (ValueError, KeyError, TypeError):
        raise Refusal(f"{path} is not a manifest this tool wrote; move it away to publish a new one")
    return existing


def merged(args, existing, signed):
    """The manifest to write and the lines that say what it changes."""
    new = manifest(args, signed)
    if existing is None:
        return new, [f"manifest: new, {args.version} for {', '.join(sorted(signed))}"]
    old_version = existing["version"]
    if semver_key(args.version) < semver_key(old_version):
        raise Refusal(f"{old_version} is already published, which is newer than {args.version}: hosts never go back "
                      f"to an older version; publish a version above {old_version}")
    if semver_key(args.version) > semver_key(old_version):
        changes = [f"manifest: {old_version} -> {args.version}, for {', '.join(sorted(signed))}"]
        dropped = sorted(set(existing["platforms"]) - set(signed))
        if dropped:
            changes.append(f"manifest: no longer offers {', '.join(dropped)} (still at {old_version}): "
                           f"publish {args.version} for {'them' if len(dropped) > 1 else 'it'} too")
        return new, changes
    # The same version again: another platform joins the ones published.
    platforms = dict(existing["platforms"])
    changes = []
    for target in sorted(signed):
        changes.append(f"manifest: {args.version} {'replaces' if target in platforms else 'adds'} {target}")
        platforms[target] = new["platforms"][target]
    kept = sorted(set(existing["platforms"]) - set(signed))
    if kept:
        changes.append(f"manifest: keeps {', '.join(kept)}")
    new["platforms"] = platforms
    if not args.notes and isinstance(existing.get("notes"), str):
        new["notes"] = existing["notes"]
    return new, changes


def verify(args, package, signature, public_key, folder):
    """True when the built-in key verifies the signature just made."""
    key_file = os.path.join(folder, "built-in.pub")
    with open(key_file, "w", encoding="utf-8") as f:
        f.write(public_key)
    result = subprocess.run([args.minisign, "-V", "-q", "-p", key_file, "-m", package, "-x", signature],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


def publish(args):
    os.makedirs(args.output, exist_ok=True)
    existing = published_manifest(args.output)
    if existing is not None and semver_key(args.version) < semver_key(existing["version"]):
        merged(args, existing, {})  # raises the refusal before anything is signed
    # Signed in a folder of its own inside the output, and moved into place
    # only once every signature verifies with the key the program carries.
    staging = tempfile.mkdtemp(dir=args.output, prefix=".release-")
    try:
        signatures = {}
        moves = []
        for target, source, name, mode, public_key in packages(args):
            package = os.path.join(staging, name)
            with open(source, "rb") as f:
                write_atomically(package, f.read(), mode)
            signatures[target] = (name, sign(args, package, name))
            if not verify(args, package, package + ".minisig", public_key, staging):
                raise Refusal(f"{args.secret_key} is not the secret key of the update key built into {source}: "
                              f"hosts would download the package at every start and refuse it; sign with the key "
                              f"whose public key the build used (QUADREL_UPDATE_PUBKEY)")
            moves += [(package, os.path.join(args.output, name)),
                      (package + ".minisig", os.path.join(args.output, name + ".minisig"))]
        document, changes = merged(args, existing, signatures)
        for source, destination in moves:
            os.replace(source, destination)
        for target, (name, _) in sorted(signatures.items()):
            print(f"{args.version} for {target}: {os.path.join(args.output, name)}")
        text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
        # Written last: a server never offers a package that is not complete and signed.
        write_atomically(os.path.join(args.output, "latest.json"), text.encode("utf-8"), 0o644)
        for change in changes:
            print(change)
        print(f"manifest: {os.path.join(args.output, 'latest.json')}")
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def main(argv):
    args = parse_arguments(argv)
    try:
        publish(args)
    except Refusal as refusal:
        print(f"make-release.py: error: {refusal}", file=sys.stderr)
        raise SystemExit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
