#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it: its file
# list, its desktop entry and AppStream metainfo, its computed dependencies;
# then installs it with apt-get on this machine, checks that a room link
# opened with xdg-open starts the installed program, purges it and checks
# that nothing of it is left. Installing needs root (or sudo).
#
#   bash scripts/test-package.sh            build, check, install, purge
#   QUADREL_PACKAGE_INSTALL=0 bash ...      only build and check the files
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_PACKAGE_BUILD_DIR:-build-package}"
install_check="${QUADREL_PACKAGE_INSTALL:-1}"
app_id=com.orvalis.quadrel
executable=/usr/bin/orvalis-quadrel

failures=0
pass() { echo "test-package: ok   $*"; }
fail() { echo "test-package: FAIL $*" >&2; failures=$((failures + 1)); }

# --- Build --------------------------------------------------------------------
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQUADREL_BUILD_TESTS=OFF -DQUADREL_BUILD_REFERENCE_SERVICE=OFF
fi
cmake --build "$build" -j2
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

# --- Install, open a link, purge ---------------------------------------------------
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

  # The link check runs in a private network namespace, as the end-to-end
  # tests do, so the program's service and update requests reach nothing.
  link_check=(/usr/bin/python3 packaging/check_installed.py "$executable" "$desktop")
  if [[ "$(id -u)" -eq 0 ]] && command -v unshare >/dev/null; then
    link_check=(unshare -n -m -- /bin/sh -c 'mount --make-rprivate / && mkdir -p /tmp/.X11-unix &&
      mount -t tmpfs -o mode=1777 quadrel-x11 /tmp/.X11-unix && ip link set lo up && exec "$@"' sh "${link_check[@]}")
  fi
  if (unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS; PYTHONDONTWRITEBYTECODE=1 "${link_check[@]}"); then
    pass "xdg-open orvalis://room/abc-123 starts the installed program"
  else
    fail "xdg-open orvalis://room/abc-123 with the package installed"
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
