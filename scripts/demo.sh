#!/usr/bin/env bash
# The main job: build the suite and run a calibration solve on the bundled
# 9-point sample (a 1920x1080 screen).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r calsolve/sample/pattern "$work/"
mkdir -p "$work/output"
(cd "$work" && "$here/build/bin/calsolve" </dev/null)
echo "output/result.txt: $(cat "$work/output/result.txt")"
