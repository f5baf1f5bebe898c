#!/usr/bin/env bash
# Compiles example.ts against quadrel-host.d.ts with the TypeScript compiler
# pinned in package-lock.json, installed with `npm ci` into a folder of its
# own (a build folder), so the source tree stays clean.
#   check.sh install <folder>   install the compiler (skipped when the lock file is unchanged)
#   check.sh run <folder>       compile the example with it
#   check.sh <folder>           both
# The run also packs docs/ as the npm package it is, installs it from that
# file beside package-page/page.ts and compiles that page against it.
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
  tsc="$work/node_modules/.bin/tsc"
  "$tsc" --version
  "$tsc" --noEmit -p "$here"
  echo "quadrel-host.d.ts: example.ts compiles; every refused call is refused"

  # The docs folder as a web team gets it: packed, installed from the file
  # (no registry), and a page compiled against the package by its name.
  docs="$(cd "$here/.." && pwd)"
  program_version="$(sed -n 's/^project(quadrel VERSION \([0-9.]*\).*/\1/p' "$docs/../CMakeLists.txt")"
  package_version="$(node -p "require('$docs/package.json').version")"
  if [[ "$package_version" != "$program_version" ]]; then
    echo "docs/package.json is version $package_version, the program $program_version" >&2
    exit 1
  fi
  consumer="$work/package-page"
  rm -rf "$consumer" && mkdir -p "$consumer"
  tarball="$(cd "$consumer" && npm pack --silent "$docs")"
  listed="$(tar -tzf "$consumer/$tarball" | sort | tr '\n' ' ')"
  for file in package/package.json package/quadrel-host.d.ts package/quadrel-host-standin.js package/page-api.md; do
    [[ " $listed" == *" $file "* ]] || { echo "the package lacks $file (it holds: $listed)" >&2; exit 1; }
  done
  cp "$here/package-page/page.ts" "$here/package-page/tsconfig.json" "$consumer/"
  echo '{"name": "quadrel-package-page", "private": true}' > "$consumer/package.json"
  (cd "$consumer" && npm install --no-save --offline --no-audit --no-fund --loglevel=error "./$tarball")
  "$tsc" --noEmit -p "$consumer"
  "$tsc" --noEmit -p "$consumer" --module ES2020 --moduleResolution node10
  echo "the package $tarball installs from its file; a page compiles against it by name"
fi
