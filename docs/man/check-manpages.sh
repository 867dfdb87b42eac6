#!/bin/sh
# check-manpages.sh PAGE...: each page renders with man -l, with groff's
# warnings on, prints nothing on standard error, and shows no scdoc markup
# that did not take (a lone letter between underscores, as W_x_H).
set -eu
command -v man >/dev/null || { echo "man (man-db) is not installed" >&2; exit 1; }
err=$(mktemp)
text=$(mktemp)
trap 'rm -f "$err" "$text"' EXIT
failed=0
for page in "$@"; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$text" 2>"$err" || [ -s "$err" ]; then
    echo "FAIL $page:" >&2
    cat "$err" >&2
    failed=1
  elif grep -nE '[A-Za-z]_[a-z]_[A-Za-z]' "$text" >"$err"; then
    echo "FAIL $page: markup left in the text:" >&2
    cat "$err" >&2
    failed=1
  else
    echo "ok $(basename "$page")"
  fi
done
exit $failed
