#!/usr/bin/env bash
# package-test.sh: builds the Debian packages from a Release build (padsuite,
# libpadlink1, libpadlink-dev and their -dbgsym packages), checks them with
# lintian and desktop-file-validate, checks that apt can satisfy their
# dependencies, installs them into a fresh root with dpkg and runs the
# installed programs from there: calsolve on the bundled sample, romgrab /h,
# tapfit --help, every manual page through man, and the pkg-config file
# against the installed header and library. Then the same tree is installed
# under a fresh prefix with cmake --install and run from there. Where a
# program may take libraries from is checked with readelf in the build tree
# and in both installations.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh package
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
fail() { echo "package-test: $*" >&2; exit 1; }

programs=(calsolve romgrab romwrite padsim touchtune tapfit padctl)
# A manual page for every source in docs/man.
pages=()
for src in docs/man/*.scd; do pages+=("$(basename "$src" .scd)"); done

# runpath FILE: the file's RUNPATH (RPATH too), "" when it has none.
runpath() {
  readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)) *Library [a-z]*: \[\(.*\)\]$/\1=\2/p' | paste -sd' '
}
# expect_runpath DIR WANT: every program in DIR carries exactly RUNPATH=WANT.
expect_runpath() {
  local p got
  for p in "${programs[@]}"; do
    got=$(runpath "$1/$p")
    [ "$got" = "RUNPATH=$2" ] || fail "$1/$p has '$got', not RUNPATH=$2"
  done
  echo "programs in $1: RUNPATH $2"
}

echo "== build tree"
# shellcheck disable=SC2016
expect_runpath build/bin '$ORIGIN'

rm -f build/*.deb
(cd build && cpack -G DEB >/dev/null)
debs=(build/padsuite_*.deb build/libpadlink1_*.deb build/libpadlink-dev_*.deb)
ddebs=(build/padsuite-dbgsym_*.deb build/libpadlink1-dbgsym_*.deb)
# What the -dbgsym packages hold, for the checks below.
for d in "${ddebs[@]}"; do dpkg-deb -c "$d"; done >build/dbgsym-contents.txt
for d in "${debs[@]}" "${ddebs[@]}"; do
  [ -f "$d" ] || fail "$d was not built"
  echo "== $d"
  dpkg-deb -f "$d" Package Version Section Depends
done

echo "== lintian"
# No error and no warning: what remains is overridden in the package with
# its reason (packaging/lintian/).
lintian --fail-on error,warning "${debs[@]}" "${ddebs[@]}" || fail "lintian found problems (above)"
echo "lintian: no error, no warning"

echo "== desktop-file-validate"
desktop-file-validate packaging/touchtune.desktop packaging/tapfit.desktop
echo "desktop entries valid"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Every dependency resolvable on this system (nothing is installed).
$SUDO apt-get install -s -qq "${debs[@]/#/./}" >/dev/null

root=$(mktemp -d /tmp/padsuite-root-XXXXXX)
work=$(mktemp -d /tmp/padsuite-pkgtest-XXXXXX)
trap '$SUDO rm -rf "$root"; rm -rf "$work"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Dependencies are the host's (checked above); scripts run outside a chroot.
$SUDO dpkg --root="$root" --force-depends --force-script-chrootless --no-triggers \
  --log=/dev/null -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }

echo "== installed files"
for f in "${programs[@]/#/usr/bin/}" usr/bin/tapfit-launch \
         etc/padsuite/PJT_Setting.ini \
         usr/include/padlink/padlink.h usr/lib/udev/rules.d/70-padsuite.rules \
         usr/share/applications/touchtune.desktop usr/share/applications/tapfit.desktop \
         usr/share/icons/hicolor/scalable/apps/tapfit.svg \
         usr/share/doc/padsuite/copyright usr/share/doc/padsuite/changelog.gz \
         usr/share/doc/libpadlink1/copyright usr/share/doc/libpadlink-dev/copyright; do
  [ -e "$root/$f" ] || fail "$f is not installed"
done
[ ! -e "$root/usr/bin/PJT_Setting.ini" ] || fail "PJT_Setting.ini is among the programs"
grep -qx /etc/padsuite/PJT_Setting.ini "$root/var/lib/dpkg/info/padsuite.conffiles" \
  || fail "PJT_Setting.ini is not a configuration file"
grep -qx 'activate-noawait ldconfig' "$root/var/lib/dpkg/info/libpadlink1.triggers" \
  || fail "libpadlink1 has no ldconfig trigger"
desktop-file-validate "$root"/usr/share/applications/*.desktop

lib=$(find "$root/usr/lib" -name 'libpadlink.so.*.*' | head -n 1)
[ -n "$lib" ] || fail "libpadlink.so.N.N.N is not installed"
objdump -p "$lib" | grep -q 'SONAME *libpadlink.so.1' || fail "no soname"
dpkg --root="$root" -S "${lib#"$root"}" | grep -q '^libpadlink1:' || fail "the library is not in libpadlink1"
dpkg --root="$root" -S "$(dirname "${lib#"$root"}")/libpadlink.so" | grep -q '^libpadlink-dev:' \
  || fail "the libpadlink.so link is not in libpadlink-dev"

# shellcheck disable=SC2016
expect_runpath "$root/usr/bin" '$ORIGIN/../lib'
packaging/tests/check-runpath.sh "$root/usr/bin" "$lib" >/dev/null \
  || fail "an installed program takes a library from the current folder"
[ -z "$(runpath "$lib")" ] || fail "the installed library has $(runpath "$lib")"
for f in "${programs[@]/#/$root/usr/bin/}" "$lib"; do
  file -L "$f" | grep -q ', stripped' || fail "$f is not stripped"
  # Its debug symbols are in a -dbgsym package, found by build id.
  id=$(readelf -n "$f" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
  grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" build/dbgsym-contents.txt \
    || fail "no debug symbols for $f (build id $id)"
done
echo "programs and library stripped; debug symbols in $(basename -a "${ddebs[@]}" | paste -sd' ')"

echo "== manual pages"
for p in "${pages[@]}"; do
  f=$root/usr/share/man/man${p##*.}/$p.gz
  [ -f "$f" ] || fail "manual page $p is not installed"
  echo "usr/share/man/man${p##*.}/$p.gz"
done
docs/man/check-manpages.sh "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/man5/*.5.gz

echo "== installed calsolve on the sample"
cp -r calsolve/sample/pattern "$work/" && mkdir -p "$work/output"
(cd "$work" && "$root/usr/bin/calsolve" </dev/null) | tail -n 1 | grep -qx 'succes!'
[ "$(wc -w <"$work/output/result.txt")" -eq 8 ] || fail "no result"
echo "output/result.txt: $(cat "$work/output/result.txt")"
"$root/usr/bin/calsolve" --version

echo "== installed romgrab /h"
# The library it loaded is the installed one, found through its RUNPATH.
(cd "$work" && "$root/usr/bin/romgrab" /h </dev/null) | grep -q 'Usage: romgrab'
loaded=$(ldd "$root/usr/bin/romgrab" | awk '/libpadlink/ {print $3}')
[ "$(realpath "$loaded")" = "$(realpath "$lib")" ] \
  || fail "romgrab loads $loaded, not the installed libpadlink"

echo "== installed padctl --help, and no controller: status 1"
"$root/usr/bin/padctl" --help | grep -q 'Usage: padctl'
rc=0; PADLINK_EMULATOR=$work/none.sock "$root/usr/bin/padctl" info >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "padctl info without a controller ended with $rc"

echo "== installed tapfit --help"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tapfit" --help | grep -q -- '--mouse-touch'

echo "== pkg-config padlink against the installed header and library"
pc=$(dirname "$(find "$root/usr/lib" -name padlink.pc | head -n 1)")
printf '#include <padlink.h>\nint main(void){unsigned short v[4];IO_GetLibraryVersion(v);return v[0]==1?0:1;}\n' >"$work/use.c"
# shellcheck disable=SC2046
cc "$work/use.c" -o "$work/use" $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs padlink) \
  -Wl,-rpath,"$(dirname "$lib")"
"$work/use"

echo "== cmake --install under a fresh prefix"
prefix=$work/prefix
cmake --install build --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
# shellcheck disable=SC2016
expect_runpath "$prefix/bin" '$ORIGIN/../lib'
(cd "$work" && "$prefix/bin/romgrab" /h </dev/null) | grep -q 'Usage: romgrab' \
  || fail "romgrab does not run from $prefix/bin"
[ -f "$prefix/etc/padsuite/PJT_Setting.ini" ] || fail "no $prefix/etc/padsuite/PJT_Setting.ini"
[ -f "$prefix/share/man/man1/romgrab.1.gz" ] || fail "no manual page under $prefix"

echo "== tapfit-launch prepares the user's working folder"
data=$work/data
XDG_DATA_HOME=$data QT_QPA_PLATFORM=offscreen "$prefix/bin/tapfit-launch" --help | grep -q -- '--mouse-touch' \
  || fail "tapfit-launch did not start tapfit"
for d in pattern output; do
  [ -d "$data/padsuite/calibration/$d" ] || fail "tapfit-launch did not create its working folder's $d/"
done
[ "$(stat -c %a "$data/padsuite/calibration")" = 700 ] || fail "the working folder is open to others"

echo "package-test: the packages pass lintian, install and run."
