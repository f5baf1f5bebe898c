#!/usr/bin/env bash
# The sanitizer step: the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests of the threaded parts built with
# ThreadSanitizer, each in a build folder of its own. The first report of any
# sanitizer fails its test, and so the step.
#
#   QUADREL_ASAN_BUILD_DIR  (build-asan)  QUADREL_TSAN_BUILD_DIR  (build-tsan)
#   QUADREL_SANITIZE_JOBS   (the number of cores)  parallel compile and test jobs
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
asan_dir="${QUADREL_ASAN_BUILD_DIR:-build-asan}"
tsan_dir="${QUADREL_TSAN_BUILD_DIR:-build-tsan}"
jobs="${QUADREL_SANITIZE_JOBS:-$(nproc)}"
supp="$root/tests/sanitize"

# -O1 keeps the instrumented tests quick without inlining reports away; the
# reference service is not needed by these tests and is not built.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g"
        -DQUADREL_BUILD_REFERENCE_SERVICE=OFF)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Nothing of the caller's desktop may reach the tests.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS

# The options are set before building too: the build lists each test
# program's tests by running it, under the same rules.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit tests ($asan_dir)"
cmake -S . -B "$asan_dir" "${common[@]}" -DQUADREL_SANITIZE=ON -DQUADREL_SANITIZE_THREAD=OFF >/dev/null
cmake --build "$asan_dir" -j"$jobs" --target quadrel_unit_tests
ctest --test-dir "$asan_dir" -L '^unit$' --output-on-failure -j"$jobs"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

echo "== ThreadSanitizer: tests of the threaded parts ($tsan_dir)"
cmake -S . -B "$tsan_dir" "${common[@]}" -DQUADREL_SANITIZE=OFF -DQUADREL_SANITIZE_THREAD=ON >/dev/null
cmake --build "$tsan_dir" -j"$jobs" --target quadrel_threaded_tests
ctest --test-dir "$tsan_dir" -L '^threaded$' --output-on-failure -j"$jobs"
