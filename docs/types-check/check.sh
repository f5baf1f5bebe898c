#!/usr/bin/env bash
# Compiles example.ts against quadrel-host.d.ts with the TypeScript compiler
# pinned in package-lock.json. The compiler is installed with `npm ci` into
# the folder given (a build folder), so the source tree stays clean.
#   check.sh <folder for node_modules>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="${1:?usage: check.sh <folder for node_modules>}"
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -x "$work/node_modules/.bin/tsc" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
"$work/node_modules/.bin/tsc" --version
"$work/node_modules/.bin/tsc" --noEmit -p "$here"
echo "quadrel-host.d.ts: example.ts compiles; every refused call is refused"
