#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it: its file
# list, its desktop entry and AppStream metainfo, its computed dependencies,
# the executable's hardening; then installs it with apt-get on this machine,
# runs it as root with a newer version offered (it must stay as dpkg
# installed it and write nothing for the user), purges it (nothing of it may
# be left, in the user's folders either), installs it again and checks that a
# room link opened with xdg-open starts the installed program, and purges it.
# Installing needs root (or sudo).
#
#   bash scripts/test-package.sh            build, check, install, purge
#   QUADREL_PACKAGE_INSTALL=0 bash ...      only build and check the files
#   QUADREL_BUILD_JOBS  parallel compile jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_PACKAGE_BUILD_DIR:-build-package}"
install_check="${QUADREL_PACKAGE_INSTALL:-1}"
build_jobs="${QUADREL_BUILD_JOBS:-$(nproc)}"
app_id=com.orvalis.quadrel
executable=/usr/bin/orvalis-quadrel

failures=0
pass() { echo "test-package: ok   $*"; }
fail() { echo "test-package: FAIL $*" >&2; failures=$((failures + 1)); }

# --- Build --------------------------------------------------------------------
# The package build: the program it installs leaves updates and its link
# handler to the package (QUADREL_PACKAGE_BUILD).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DQUADREL_BUILD_TESTS=OFF -DQUADREL_BUILD_REFERENCE_SERVICE=OFF -DQUADREL_PACKAGE_BUILD=ON >/dev/null
cmake --build "$build" -j"$build_jobs"
rm -f "$build"/quadrel_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/quadrel_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "test-package: cpack made no single quadrel_*.deb" >&2; exit 1; }
deb="$(realpath "${debs[0]}")"
echo "test-package: $deb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- The package's files --------------------------------------------------------
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort > "$work/contents"
grep -v '^#' packaging/expected-contents.txt | sort > "$work/expected"
if diff -u "$work/expected" "$work/contents"; then
  pass "dpkg-deb --contents lists exactly packaging/expected-contents.txt"
else
  fail "dpkg-deb --contents differs from packaging/expected-contents.txt (- expected, + packaged)"
fi

dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/$app_id.desktop"
metainfo="$work/root/usr/share/metainfo/$app_id.metainfo.xml"
if desktop-file-validate "$desktop"; then pass "desktop-file-validate"; else fail "desktop-file-validate"; fi
if appstreamcli validate --no-net "$metainfo"; then pass "appstreamcli validate"; else fail "appstreamcli validate"; fi

expect_line() {  # file, exact line
  if grep -qxF -- "$2" "$1"; then pass "$(basename "$1"): $2"; else fail "$(basename "$1") has no line '$2'"; fi
}
expect_line "$desktop" "Exec=$executable %u"
expect_line "$desktop" "MimeType=x-scheme-handler/orvalis;"
expect_line "$desktop" "Name=Quadrel"
expect_line "$desktop" "Version=1.4"
expect_line "$desktop" "StartupWMClass=$app_id"
expect_line "$desktop" "Icon=$app_id"

version="$(dpkg-deb --field "$deb" Version)"
if grep -q "<release version=\"$version\"" "$metainfo"; then
  pass "metainfo release $version is the package's version"
else
  fail "metainfo names no release $version"
fi
bad_icons=0
for size in 16 24 32 48 64 128 256; do
  icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  if ! file "$icon" | grep -q "PNG image data, $size x $size,"; then
    fail "$icon is not a ${size}x${size} PNG"
    bad_icons=$((bad_icons + 1))
  fi
done
((bad_icons > 0)) || pass "hicolor icons have the size their folder names"

# Computed by dpkg-shlibdeps from the executable, not written by hand; only
# libcurl, which the program loads when it first makes a request, is named.
depends="$(dpkg-deb --field "$deb" Depends)"
missing=()
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libsodium23 libdbusmenu-glib4; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || missing+=("$library")
done
if ((${#missing[@]} == 0)); then
  pass "Depends computed by dpkg-shlibdeps: $depends"
else
  fail "Depends lacks ${missing[*]}: $depends"
fi

recommends="$(dpkg-deb --field "$deb" Recommends)"
if grep -qE "(^|, )hunspell-pt-br( |,|$)" <<<"$recommends"; then
  pass "Recommends the Portuguese spelling dictionary: $recommends"
else
  fail "Recommends lacks hunspell-pt-br: $recommends"
fi

# The executable as packaged (stripped): stack protector, fortified libc
# calls, full RELRO with immediate binding, PIE. The program is compiled with
# -fcf-protection, but the linker marks an executable as protected only when
# every object is, and Debian 12's C library start files (crt1.o, crti.o)
# carry no such mark: no program linked on it passes that check (its own
# /usr/bin/ls neither), so it is left out.
if hardening-check --nocfprotection "$work/root$executable"; then
  pass "hardening-check $executable"
else
  fail "hardening-check $executable"
fi

# --- Install, run, purge, install, open a link, purge ----------------------------------
if [[ "$install_check" != 1 ]]; then
  echo "test-package: install check skipped (QUADREL_PACKAGE_INSTALL=$install_check)"
else
  if [[ "$(id -u)" -eq 0 ]]; then as_root=(); elif command -v sudo >/dev/null; then as_root=(sudo); else
    echo "test-package: installing the package needs root or sudo (QUADREL_PACKAGE_INSTALL=0 skips it)" >&2
    exit 1
  fi
  if dpkg-query -W -f='${db:Status-Status}' quadrel 2>/dev/null | grep -qv '^not-installed$'; then
    echo "test-package: a quadrel package is already installed; purge it first (apt-get purge quadrel)" >&2
    exit 1
  fi

  # What the machine looks like without the package: every path, and the
  # contents of the caches that install triggers rewrite.
  snapshot() {
    find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | sort
    for cache in /usr/share/applications/mimeinfo.cache /usr/share/icons/hicolor/icon-theme.cache; do
      [[ -f "$cache" ]] && echo "$cache $(md5sum < "$cache")"
    done
    true
  }
  snapshot > "$work/before"

  purge() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y quadrel >"$work/purge.log" 2>&1; }
  trap 'purge || true; rm -rf "$work"' EXIT

  if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" \
       >"$work/install.log" 2>&1; then
    pass "apt-get install $(basename "$deb")"
  else
    cat "$work/install.log" >&2
    fail "apt-get install $(basename "$deb")"
  fi

  if cmp -s "$desktop" "/usr/share/applications/$app_id.desktop"; then
    pass "installed desktop entry is the packaged one"
  else
    fail "installed desktop entry differs from the packaged one"
  fi
  if grep -q "x-scheme-handler/orvalis=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache 2>/dev/null; then
    pass "mimeinfo.cache names $app_id.desktop for x-scheme-handler/orvalis"
  else
    fail "mimeinfo.cache does not name $app_id.desktop for x-scheme-handler/orvalis"
  fi

  # The checks run in a private network namespace, as the end-to-end tests
  # do: the reference service takes the package's service origin there, and
  # nothing else is reached.
  check() {
    local command=(/usr/bin/python3 packaging/check_installed.py "$@")
    if [[ "$(id -u)" -eq 0 ]] && command -v unshare >/dev/null; then
      command=(unshare -n -m -- /bin/sh -c 'mount --make-rprivate / && mkdir -p /tmp/.X11-unix &&
        mount -t tmpfs -o mode=1777 quadrel-x11 /tmp/.X11-unix && ip link set lo up && exec "$@"' sh "${command[@]}")
    fi
    (unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS; PYTHONDONTWRITEBYTECODE=1 "${command[@]}")
  }
  install_package() {
    if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" \
         >"$work/install.log" 2>&1; then
      pass "apt-get install $(basename "$deb")"
    else
      cat "$work/install.log" >&2
      fail "apt-get install $(basename "$deb")"
    fi
  }

  # A newer version, signed with the build's key, as the release tool
  # publishes it: the packaged program with the next patch version's mark.
  # The reference service: the Linux build's (make test made it), else
  # built on its own beside the package build.
  linux_build="${QUADREL_BUILD_DIR:-build}"
  if [[ -f "$linux_build/CMakeCache.txt" && -d "$linux_build/tools/reference-service" ]]; then
    service_build="$linux_build"
    service="$linux_build/tools/reference-service/quadrel-reference-service"
  else
    service_build="$build/reference-service"
    service="$service_build/quadrel-reference-service"
    if [[ ! -f "$service_build/CMakeCache.txt" ]]; then
      cmake -S tools/reference-service -B "$service_build" -G Ninja -DQUADREL_BUILD_TESTS=OFF >/dev/null
    fi
  fi
  cmake --build "$service_build" -j"$build_jobs" --target quadrel-reference-service >/dev/null
  IFS=. read -r major minor patch <<<"${version%%[-+]*}"
  next="$major.$minor.$((patch + 1))"
  /usr/bin/python3 - "$work/root$executable" "$work/next-program" "$version" "$next" <<'PYTHON'
import sys
source, target, version, next_version = sys.argv[1:]
content = open(source, "rb").read()
mark = b"\0orvalis-quadrel-version:"
assert content.count(mark + version.encode() + b"\0") == 1, "the packaged program carries no single version mark"
open(target, "wb").write(content.replace(mark + version.encode() + b"\0", mark + next_version.encode() + b"\0"))
PYTHON
  chmod 755 "$work/next-program"
  if /usr/bin/python3 tools/release/make-release.py --executable "$work/next-program" --version "$next" \
       --secret-key "$build/update-key/minisign.key" --output "$work/release" \
       --base-url '{{origin}}/desktop/packages' >"$work/release.log" 2>&1; then
    pass "release tool published $next for the packaged program's key"
  else
    cat "$work/release.log" >&2
    fail "release tool could not publish $next"
  fi
  state="$work/user"
  mkdir -p "$state"
  chmod 755 "$work"

  if check run "$executable" "$desktop" "$state" "$work/release" "$(realpath "$service")"; then
    pass "run as $(id -un) with $next offered: unchanged, dpkg -V clean, nothing written for the user"
  else
    fail "the installed program run with $next offered"
  fi

  if purge; then pass "apt-get purge quadrel"; else cat "$work/purge.log" >&2; fail "apt-get purge quadrel"; fi
  left="$(cd "$state" && { find data/applications data/icons -type f 2>/dev/null || true; } | sort | tr '\n' ' ')"
  if [[ -z "$left" ]]; then
    pass "after the purge no per-user entry or icon is left"
  else
    fail "left in the user's folders after the purge: $left"
  fi

  install_package
  if check link "$executable" "$desktop" "$state"; then
    pass "xdg-open orvalis://room/abc-123 starts the installed program, after a stale per-user entry"
  else
    fail "xdg-open orvalis://room/abc-123 with the package installed again"
  fi

  if purge; then pass "apt-get purge quadrel"; else cat "$work/purge.log" >&2; fail "apt-get purge quadrel"; fi
  trap 'rm -rf "$work"' EXIT
  snapshot > "$work/after"
  if diff -u "$work/before" "$work/after"; then
    pass "after the purge /usr, /etc, /opt and the dpkg database are as before the install"
  else
    fail "the purge left changes behind (- before install, + after purge)"
  fi
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' quadrel 2>/dev/null || echo not-installed)" == not-installed ]]; then
    pass "dpkg knows no installed quadrel"
  else
    fail "dpkg still lists quadrel: $(dpkg-query -W -f='${db:Status-Status}' quadrel)"
  fi
fi

if ((failures > 0)); then
  echo "test-package: $failures check(s) failed" >&2
  exit 1
fi
echo "test-package: every check passed"
