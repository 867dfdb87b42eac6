#!/bin/sh
# check-runpath.sh DIR [DECOY]: every ELF file in DIR takes its libraries
# only from its own folder ($ORIGIN...) or an absolute path. An empty or
# relative RUNPATH/RPATH entry is the current folder, where anyone can plant
# a library. Besides reading the entries, each file's libraries are resolved
# (ldd, which runs nothing of the file) from a folder holding a library (a
# copy of DECOY) under every name the file needs: none may come from there.
set -eu
dir=$(cd "$1" && pwd)
planted=$(mktemp -d "${TMPDIR:-/tmp}/planted-XXXXXX")
trap 'rm -rf "$planted" "$planted.ldd"' EXIT
# Any shared library serves as the planted one (default: libpadlink in DIR).
decoy=${2:-$(find "$dir" -maxdepth 1 -name 'libpadlink.so.*.*' | head -n 1)}
[ -f "$decoy" ] || { echo "no library to plant (libpadlink.so.N.N.N in $dir, or give one)" >&2; exit 1; }

failed=0
checked=0
for f in "$dir"/*; do
  if [ ! -f "$f" ] || [ -L "$f" ]; then continue; fi
  head -c 4 "$f" | grep -q 'ELF' || continue
  checked=$((checked + 1))
  name=$(basename "$f")
  for tag in RUNPATH RPATH; do
    # "Library runpath: [a:b]" -> one entry per line, empty ones kept.
    entries=$(readelf -d "$f" | sed -n "s/.*(${tag}) *Library [a-z]*: \[\(.*\)\]$/\1/p")
    [ -n "$entries" ] || continue
    echo "$name: $tag [$entries]"
    # shellcheck disable=SC2016 # $ORIGIN is matched literally.
    printf '%s\n' "$entries" | tr ':' '\n' | while IFS= read -r e; do
      case $e in
        '') echo "FAIL $name: empty $tag entry (the current folder)" >&2; exit 1 ;;
        '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'* | /*) ;;
        *) echo "FAIL $name: relative $tag entry '$e' (from the current folder)" >&2; exit 1 ;;
      esac
    done || failed=1
  done

  needed=$(readelf -d "$f" | sed -n 's/.*(NEEDED) *Shared library: \[\(.*\)\]$/\1/p')
  for lib in $needed; do
    cp "$decoy" "$planted/$lib"
  done
  # ldd prints "name => /path (address)" for a library found by a path it
  # searched, and "name (address)" for one opened through an empty entry.
  (cd "$planted" && ldd "$f" 2>/dev/null) >"$planted.ldd" || true
  while read -r lib arrow path _; do
    case $lib in linux-vdso* | /*) continue ;; esac
    if [ "$arrow" = "=>" ]; then
      case $path in
        not) continue ;;
        /*) case $(realpath "$path") in "$planted"/*) ;; *) continue ;; esac ;;
      esac
    fi
    echo "FAIL $name loads $lib from the current folder" >&2
    failed=1
  done <"$planted.ldd"
  rm -f "$planted"/*
done

[ "$checked" -gt 0 ] || { echo "no ELF file in $dir" >&2; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "$checked files: libraries only from \$ORIGIN and system paths"
