#!/usr/bin/python3
"""The Windows program as built, read from its file on the build machine.

    test_program_pe.py <objdump> <orvalis-quadrel.exe> <project version> <version_probe.exe>

Its PE header asks for a randomised 64-bit address space and no execution
from data pages; winhttp.dll is not in its import table (the loader would
look for it in the program's folder before the program runs) but among its
delay-loaded libraries (loaded by name on the first request); its version
resource, read back under Wine with GetFileVersionInfo, names the product,
its maker and the project's version.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))


def read_version_resource(probe, program):
    from test_windows_program import run_wine, windows_path
    status, output = run_wine(probe, windows_path(program))
    if status != 0:
        return None, output
    return dict(line.split("=", 1) for line in output.splitlines() if "=" in line), output


def main():
    objdump, program, version, probe = sys.argv[1:5]
    headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    failures = []
    characteristics = re.search(r"DllCharacteristics\s+([0-9a-fA-F]+)((?:\n\t+[A-Z_]+)*)", headers)
    flags = set(characteristics.group(2).split()) if characteristics else set()
    for flag in ("DYNAMIC_BASE", "NX_COMPAT", "HIGH_ENTROPY_VA"):
        if flag not in flags:
            failures.append(f"DllCharacteristics lacks {flag} ({sorted(flags)})")

    imports = headers.partition("The Delay Import Tables")[0]
    imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", imports)}
    with open(program, "rb") as f:
        content = f.read()
    if "winhttp.dll" in imported:
        failures.append("winhttp.dll is in the import table")
    # GNU ld leaves the delay-import directory entry empty: the program's own
    # thunks load the library by the name they carry, on the first call.
    if b"winhttp.dll" not in content:
        failures.append("the program names no winhttp.dll to delay-load")
    print(f"imports: {sorted(imported)}; flags: {sorted(flags)}")
    found, said = read_version_resource(probe, program)
    numbers = ".".join(version.split("-")[0].split("+")[0].split(".")[:3]) + ".0"
    wanted = {"ProductName": "Quadrel", "CompanyName": "Orvalis", "FileDescription": "Quadrel",
              "FileVersion": version, "ProductVersion": version,
              "file_version": numbers, "product_version": numbers}
    if found is None:
        failures.append(f"version_probe could not read the version resource: {said}")
    else:
        print(f"version resource: {found}")
        for key, value in wanted.items():
            if found.get(key) != value:
                failures.append(f"version resource {key} is {found.get(key)!r}, not {value!r}")
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
