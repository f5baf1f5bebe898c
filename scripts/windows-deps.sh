#!/usr/bin/env bash
# The libraries of the Windows build that come from Debian's source packages,
# made once per build folder and kept there:
#   - libsodium, cross-built: a static library and its headers under
#     <build>/deps/libsodium;
#   - cpp-httplib's single header (the binary package ships it split, with the
#     code in a Linux library), for the tests' loopback servers: <build>/deps/include.
# Later runs find them in place and return.
#   $1  the Windows build folder (default build-windows)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="$(realpath -m "${1:-build-windows}")"
deps="$build/deps"
prefix="$deps/libsodium"
host=x86_64-w64-mingw32

if [[ -f "$prefix/lib/libsodium.a" && -f "$prefix/include/sodium.h" && -f "$deps/include/httplib.h" ]]; then
  exit 0
fi

if [[ "$(id -u)" -eq 0 ]]; then as_root=(); else as_root=(sudo); fi

# Source lines for the same archive, suites and keys as the binary lines this
# machine already uses: one stanza per "Types: deb" stanza, written to a file
# of our own, so running again changes nothing.
enable_sources() {
  local list=/etc/apt/sources.list.d/quadrel-deb-src.sources
  [[ -f "$list" ]] && return 0
  local made=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    made="$(awk '
      BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && !/(^|\n)Enabled: *no/ {
        out = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          out = out lines[i] "\n"
        }
        printf "%s\n", out
      }' /etc/apt/sources.list.d/*.sources)"
  fi
  if [[ -f /etc/apt/sources.list ]]; then
    made+="$(sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list)"
    [[ -n "$made" && "$made" != *Types:* ]] && list=/etc/apt/sources.list.d/quadrel-deb-src.list
  fi
  if [[ -z "$made" ]]; then
    echo "windows-libsodium: no Debian binary source lines to derive source lines from" >&2
    return 1
  fi
  printf '%s\n' "$made" | "${as_root[@]}" tee "$list" >/dev/null
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
}

# fetch <source package>: its unpacked source under $deps/src, fetched once.
fetch() {
  local package=$1
  compgen -G "$deps/src/$package-[0-9]*/" >/dev/null && return 0
  mkdir -p "$deps/src"
  enable_sources
  # Lines enabled on an earlier run but not read since (a fresh machine): read them, once.
  if ! (cd "$deps/src" && apt-get source "$package"); then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    (cd "$deps/src" && apt-get source "$package")
  fi
}

fetch cpp-httplib
mkdir -p "$deps/include"
cp "$(compgen -G "$deps/src/cpp-httplib-[0-9]*/httplib.h" | head -n1)" "$deps/include/httplib.h"

if [[ -f "$prefix/lib/libsodium.a" && -f "$prefix/include/sodium.h" ]]; then
  exit 0
fi
fetch libsodium
src="$(compgen -G "$deps/src/libsodium-*/configure.ac" | head -n1)"
src="$(dirname "$src")"
# Debian's source comes without the generated configure script; its own build
# makes it the same way.
[[ -x "$src/configure" ]] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)

work="$deps/libsodium-build"
rm -rf "$work"
mkdir -p "$work"
cc="$host-gcc-posix"
command -v ccache >/dev/null && cc="ccache $cc"
(
  cd "$work"
  # Static only: the test programs and the executable carry it inside.
  CC="$cc" CFLAGS="-O2" "$src/configure" --host="$host" --prefix="$prefix" \
    --disable-shared --enable-static --disable-ssp --disable-dependency-tracking >configure.log
  make -j"${QUADREL_BUILD_JOBS:-$(nproc)}" >make.log
  make install >install.log
)
rm -rf "$work"
echo "windows-libsodium: $(basename "$src") installed in $prefix"
