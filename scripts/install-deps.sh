#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/debian-packages.txt (or in the
# list file given as the only argument) that are not installed yet; with
# everything present it only checks and returns.
set -euo pipefail

list="${1:-$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt}"
mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$')
# The page API's type check needs Node.js and npm. A machine that already has
# them (from any source) keeps its own; a bare Debian gets Debian's.
if [[ -z "${1:-}" ]] && ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

# One dpkg-query for the whole list: a package it does not know is simply absent from its answer.
declare -A installed=()
while read -r name status; do
  [[ "$status" == installed ]] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for package in "${packages[@]}"; do
  [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} Debian packages are installed"
  exit 0
fi

if [[ "$(id -u)" -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing ${missing[*]}; installing them needs root or sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
