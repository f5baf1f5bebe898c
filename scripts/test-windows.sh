#!/usr/bin/env bash
# Cross-builds the host logic and its unit tests for 64-bit Windows into a
# folder of its own and runs them under Wine, in a Wine prefix made for this
# run and removed afterwards.
#   QUADREL_WINDOWS_BUILD_DIR  the build folder (default build-windows)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_WINDOWS_BUILD_DIR:-build-windows}"
wine=/usr/lib/wine/wine64
started=$SECONDS

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake "${launcher[@]}"
fi
cmake --build "$build" -j2

# Only system DLLs may be needed beside the programs: anything else would be
# missing on a user's machine.
for program in "$build"/tests/unit/*.exe; do
  foreign="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|winhttp|crypt32|bcrypt|shlwapi|comctl32|comdlg32|dwmapi|uxtheme|version|ntdll|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$' || true)"
  if [[ -n "$foreign" ]]; then
    echo "test-windows: $program needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

prefix="$(mktemp -d /tmp/quadrel-wine.XXXXXX)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No .NET or HTML engine in the prefix: the tests need neither, and offering
# to install them would stall the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset DISPLAY WAYLAND_DISPLAY

prefix_started=$SECONDS
"$wine" wineboot.exe --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
echo "test-windows: Wine prefix made in $((SECONDS - prefix_started)) s"

ctest --test-dir "$build" -L windows --output-on-failure
echo "test-windows: done in $((SECONDS - started)) s"
