#!/usr/bin/env bash
# Runs every test registered in the build folder: unit, page and end-to-end.
# The end-to-end tests start their own X server and session bus, so nothing
# of the caller's desktop may reach them (or make GLib start a bus of its own).
#   QUADREL_TEST_JOBS  tests run at once (default: the number of cores)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_BUILD_DIR:-build}"
jobs="${QUADREL_TEST_JOBS:-$(nproc)}"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
# As many tests at once as there are cores. An end-to-end test (a program
# with its engine's processes, servers and an X server) takes several of
# these slots, or runs alone: on a two-CPU machine two of them side by side
# have left a program's page unpainted for a minute, which no user's day is
# made of, so there each runs with nothing beside it (tests/e2e/CMakeLists.txt).
exec ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
