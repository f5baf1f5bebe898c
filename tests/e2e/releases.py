"""Releases as a publisher makes them, for the tests that let the program update itself.

Both sign with the build's development key (QUADREL_UPDATE_SECRET_KEY) and
write a manifest whose package address the reference service completes with
its own origin.
"""

import argparse
import base64
import importlib.util
import json
import os
import shutil
import subprocess
import sys

BASE_URL = "{{origin}}/desktop/packages"


def publish(executable, version, output):
    """The release tool's output for executable, in output."""
    subprocess.run([sys.executable, os.environ["QUADREL_RELEASE_TOOL"], "--executable", executable,
                    "--version", version, "--secret-key", os.environ["QUADREL_UPDATE_SECRET_KEY"],
                    "--output", output, "--base-url", BASE_URL],
                   check=True, stdout=subprocess.DEVNULL, timeout=120)
    return output


def publish_unchecked(executable, version, output):
    """What a release tool that trusted --version would publish: the file as
    it is, announced as version. The real tool refuses that; its own signing
    and manifest code makes the rest of the release here."""
    spec = importlib.util.spec_from_file_location("make_release", os.environ["QUADREL_RELEASE_TOOL"])
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    os.makedirs(output, exist_ok=True)
    target = tool.default_target()
    args = argparse.Namespace(version=version, notes="", target=target, minisign="minisign",
                              secret_key=os.environ["QUADREL_UPDATE_SECRET_KEY"], base_url=BASE_URL,
                              package_name=f"orvalis-quadrel-{version}-{target}")
    package = os.path.join(output, args.package_name)
    shutil.copy2(executable, package)
    signature = tool.sign(args, package)
    with open(os.path.join(output, "latest.json"), "w", encoding="utf-8") as f:
        json.dump(tool.manifest(args, {target: (args.package_name, signature)}), f)
    return output


def sign_as(package, trusted_comment):
    """The package signed by the build's key with any trusted comment, as a
    manifest carries the signature: what a publisher's mistake or a hostile
    service hands out."""
    signature = package + ".minisig"
    subprocess.run(["minisign", "-S", "-s", os.environ["QUADREL_UPDATE_SECRET_KEY"], "-m", package,
                    "-x", signature, "-t", trusted_comment],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=120)
    with open(signature, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def offer(output, version, url, signature):
    """A latest.json in output that offers version for this machine's target."""
    spec = importlib.util.spec_from_file_location("make_release", os.environ["QUADREL_RELEASE_TOOL"])
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    os.makedirs(output, exist_ok=True)
    manifest = {"version": version, "notes": "", "pub_date": "2026-01-01T00:00:00Z",
                "platforms": {tool.default_target(): {"url": url, "signature": signature}}}
    with open(os.path.join(output, "latest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f)
    return output
