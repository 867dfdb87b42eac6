#!/usr/bin/env bash
# build.sh <build-dir> [extra cmake args...]: configures and builds the suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$here" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
