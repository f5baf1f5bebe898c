#!/usr/bin/env bash
# Runs every test registered in the build folder: unit, page and end-to-end.
# The end-to-end tests start their own X server and session bus, so nothing
# of the caller's desktop may reach them (or make GLib start a bus of its own).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_BUILD_DIR:-build}"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
# One test at a time: on a two-CPU machine, two end-to-end tests side by side
# (each a program with its engine's processes, servers and an X server) have
# left a program's page unpainted for a minute, which no user's day is made
# of; serially the suite takes about six minutes.
exec ctest --test-dir "$build" --output-on-failure "$@"
