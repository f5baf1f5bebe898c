#!/usr/bin/env bash
# Starts Quadrel against the bundled reference service on port 3001 and stops
# the service when the program ends. Without a desktop session, --headless
# runs a short demo on a private X server and leaves a screenshot.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUADREL_BUILD_DIR:-build}"
[[ "$build" == /* ]] || build="$root/$build"
program="$build/host/orvalis-quadrel"
service="$build/tools/reference-service/quadrel-reference-service"
port=3001
service_pid=""

headless=0
if [[ "${1:-}" == "--headless" ]]; then
  headless=1
  shift
fi

if ((!headless)) && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<MESSAGE
Quadrel is a desktop program: it needs a desktop session (DISPLAY or
WAYLAND_DISPLAY is not set here).

Without one, see it run on a private X server instead:
    scripts/run.sh --headless
It starts the program for a few seconds and saves a screenshot to
$build/quadrel-screenshot.png.
MESSAGE
  exit 2
fi

if [[ ! -x "$program" ]]; then
  echo "run: $program is not built; run 'make build' first" >&2
  exit 1
fi

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

stop_service() {
  if [[ -n "$service_pid" ]] && kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid"
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
# Make sure a signal ends the script through the EXIT trap above.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_service() {
  if port_in_use; then
    echo "run: port $port is already taken; not starting the reference service." >&2
    echo "run: Quadrel will talk to whatever listens on http://localhost:$port." >&2
    return
  fi
  if [[ ! -x "$service" ]]; then
    echo "run: $service is not built; Quadrel will show its 'service unreachable' card." >&2
    return
  fi
  "$service" --port "$port" &
  service_pid=$!
  for _ in $(seq 100); do
    port_in_use && return
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "run: the reference service ended before it listened on port $port" >&2
      service_pid=""
      return
    fi
    sleep 0.1
  done
  echo "run: the reference service does not answer on port $port yet; starting Quadrel anyway" >&2
}

start_service
if ((headless)); then
  /usr/bin/python3 "$root/scripts/headless_demo.py" "$program" "$build/quadrel-screenshot.png" "$@"
else
  "$program" "$@"
fi
