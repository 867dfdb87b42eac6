#!/usr/bin/env bash
# package-test.sh: builds the Debian package from a Release build, checks
# that apt can satisfy its dependencies, installs it into a fresh root with
# dpkg, and runs the installed programs from there: calsolve on the bundled
# sample, romgrab /h, and the pkg-config file against the installed header
# and library.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/padsuite_*.deb | head -n 1)
echo "== $deb"
dpkg-deb -f "$deb" Package Version Depends

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Every dependency resolvable on this system (nothing is installed).
$SUDO apt-get install -s -qq "./$deb" >/dev/null

root=$(mktemp -d /tmp/padsuite-root-XXXXXX)
work=$(mktemp -d /tmp/padsuite-pkgtest-XXXXXX)
trap '$SUDO rm -rf "$root"; rm -rf "$work"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Dependencies are the host's (checked above); scripts run outside a chroot.
$SUDO dpkg --root="$root" --force-depends --force-script-chrootless --no-triggers \
  --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }

for f in usr/bin/calsolve usr/bin/romgrab usr/bin/romwrite usr/bin/padctl usr/bin/padsim usr/bin/touchtune usr/bin/tapfit \
         usr/bin/PJT_Setting.ini \
         usr/include/padlink/padlink.h usr/lib/udev/rules.d/70-padsuite.rules \
         usr/share/applications/touchtune.desktop usr/share/applications/tapfit.desktop \
         usr/share/icons/hicolor/scalable/apps/tapfit.svg; do
  [ -e "$root/$f" ] || { echo "package-test: $f is not installed" >&2; exit 1; }
done
lib=$(find "$root/usr/lib" -name 'libpadlink.so.*.*' | head -n 1)
[ -n "$lib" ] || { echo "package-test: libpadlink.so.N.N.N is not installed" >&2; exit 1; }
objdump -p "$lib" | grep -q 'SONAME *libpadlink.so.1' || { echo "package-test: no soname" >&2; exit 1; }

echo "== installed calsolve on the sample"
cp -r calsolve/sample/pattern "$work/" && mkdir -p "$work/output"
(cd "$work" && "$root/usr/bin/calsolve" </dev/null) | tail -n 1 | grep -qx 'succes!'
[ "$(wc -w <"$work/output/result.txt")" -eq 8 ] || { echo "package-test: no result" >&2; exit 1; }
echo "output/result.txt: $(cat "$work/output/result.txt")"
"$root/usr/bin/calsolve" --version

echo "== installed romgrab /h"
# The library it loaded is the installed one, found through its RPATH.
(cd "$work" && "$root/usr/bin/romgrab" /h </dev/null) | grep -q 'Usage: romgrab'
loaded=$(ldd "$root/usr/bin/romgrab" | awk '/libpadlink/ {print $3}')
[ "$(realpath "$loaded")" = "$(realpath "$lib")" ] \
  || { echo "package-test: romgrab loads $loaded, not the installed libpadlink" >&2; exit 1; }

echo "== installed padctl --help, and no controller: status 1"
"$root/usr/bin/padctl" --help | grep -q 'Usage: padctl'
rc=0; PADLINK_EMULATOR=$work/none.sock "$root/usr/bin/padctl" info >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 1 ] || { echo "package-test: padctl info without a controller ended with $rc" >&2; exit 1; }

echo "== installed tapfit --help"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tapfit" --help | grep -q -- '--mouse-touch'

echo "== pkg-config padlink against the installed header and library"
pc=$(dirname "$(find "$root/usr/lib" -name padlink.pc | head -n 1)")
printf '#include <padlink.h>\nint main(void){unsigned short v[4];IO_GetLibraryVersion(v);return v[0]==1?0:1;}\n' >"$work/use.c"
# shellcheck disable=SC2046
cc "$work/use.c" -o "$work/use" $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs padlink) \
  -Wl,-rpath,"$(dirname "$lib")"
"$work/use"
echo "package-test: the package installs and runs."
