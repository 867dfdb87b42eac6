#!/bin/sh
# check-manpages.sh PAGE...: each page renders with man -l, with groff's
# warnings on, and prints nothing on standard error.
set -eu
command -v man >/dev/null || { echo "man (man-db) is not installed" >&2; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
for page in "$@"; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$err" || [ -s "$err" ]; then
    echo "FAIL $page:" >&2
    cat "$err" >&2
    failed=1
  else
    echo "ok $(basename "$page")"
  fi
done
exit $failed
