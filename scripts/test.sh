#!/usr/bin/env bash
# Runs every test registered in the build folder: unit, page and end-to-end.
# The end-to-end tests start their own X server and session bus, so nothing
# of the caller's desktop may reach them (or make GLib start a bus of its own).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_BUILD_DIR:-build}"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
exec ctest --test-dir "$build" --output-on-failure -j2 "$@"
