#!/usr/bin/env bash
# Builds the host the benchmarks measure: a release build whose service origin
# is the benchmarks' own loopback service, so the launch figure includes the
# host's real update check and probe against a server on this machine.
# Usage: bench/build.sh   (prints the build folder on its last line)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_BENCH_BUILD_DIR:-build-bench}"
origin="${QUADREL_BENCH_ORIGIN:-http://127.0.0.1:47801}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUADREL_SERVICE_ORIGIN="$origin" -DQUADREL_BUILD_TESTS=OFF "${launcher[@]}" >&2
fi
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
