#!/usr/bin/env bash
# Cross-builds the host logic, the Windows program and their tests for 64-bit
# Windows into a folder of its own and runs them under Wine, in a Wine prefix
# and on an X server made for this run and removed afterwards.
#   QUADREL_WINDOWS_BUILD_DIR  the build folder (default build-windows)
#   QUADREL_WINDOWS_TESTS      only the tests whose names match this ctest -R
#                              expression (default: all of them)
#   QUADREL_BUILD_JOBS         parallel compile jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_WINDOWS_BUILD_DIR:-build-windows}"
wine=/usr/lib/wine/wine64
started=$SECONDS
build_jobs="${QUADREL_BUILD_JOBS:-$(nproc)}"
export QUADREL_BUILD_JOBS="$build_jobs"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake "${launcher[@]}"
fi
cmake --build "$build" -j"$build_jobs"

# The reference service, a Linux program, for the Windows program's update
# tests to talk to over loopback: the Linux build's (make test made it), else
# built on its own beside the Windows build.
linux_build="${QUADREL_BUILD_DIR:-build}"
if [[ -f "$linux_build/CMakeCache.txt" && -d "$linux_build/tools/reference-service" ]]; then
  service="$linux_build/tools/reference-service"
  cmake --build "$linux_build" -j"$build_jobs" --target quadrel-reference-service
else
  service="$build/reference-service"
  if [[ ! -f "$service/CMakeCache.txt" ]]; then
    cmake -S tools/reference-service -B "$service" -G Ninja -DQUADREL_BUILD_TESTS=OFF "${launcher[@]}"
  fi
  cmake --build "$service" -j"$build_jobs" --target quadrel-reference-service
fi
export QUADREL_REFERENCE_SERVICE_BIN="$(cd "$service" && pwd)/quadrel-reference-service"

# Only system DLLs may be needed beside the programs: anything else would be
# missing on a user's machine.
for program in "$build"/host/*.exe "$build"/tests/unit/*.exe "$build"/tests/windows/*.exe \
               "$build"/tests/windows/webview_standin/program/*.dll "$build"/packaging/windows/*.exe; do
  foreign="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|winhttp|crypt32|bcrypt|shlwapi|comctl32|comdlg32|dwmapi|uxtheme|version|ntdll|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$' || true)"
  if [[ -n "$foreign" ]]; then
    echo "test-windows: $program needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

scratch="$(mktemp -d /tmp/quadrel-wine.XXXXXX)"
prefix="$scratch/prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No .NET or HTML engine in the prefix: the tests need neither, and offering
# to install them would stall the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb" ]]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset WAYLAND_DISPLAY XAUTHORITY
# A private X server: Wine draws top-level windows only on a display, and the
# end-to-end tests read the program's windows back from it.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
  [[ -s "$scratch/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"

prefix_started=$SECONDS
build_jobs="${QUADREL_BUILD_JOBS:-$(nproc)}"
export QUADREL_BUILD_JOBS="$build_jobs"
"$wine" wineboot.exe --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
echo "test-windows: Wine prefix made in $((SECONDS - prefix_started)) s"

ctest --test-dir "$build" -L windows -R "${QUADREL_WINDOWS_TESTS:-.}" --output-on-failure
echo "test-windows: done in $((SECONDS - started)) s"
