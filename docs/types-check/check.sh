#!/usr/bin/env bash
# Compiles example.ts against quadrel-host.d.ts with the TypeScript compiler
# pinned in package-lock.json, installed with `npm ci` into a folder of its
# own (a build folder), so the source tree stays clean.
#   check.sh install <folder>   install the compiler (skipped when the lock file is unchanged)
#   check.sh run <folder>       compile the example with it
#   check.sh <folder>           both
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "${1:-}" in
  install|run) step="$1"; shift ;;
  *) step=both ;;
esac
work="${1:?usage: check.sh [install|run] <folder for node_modules>}"

if [[ "$step" != run ]]; then
  mkdir -p "$work"
  if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -x "$work/node_modules/.bin/tsc" ]]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
if [[ "$step" != install ]]; then
  "$work/node_modules/.bin/tsc" --version
  "$work/node_modules/.bin/tsc" --noEmit -p "$here"
  echo "quadrel-host.d.ts: example.ts compiles; every refused call is refused"
fi
