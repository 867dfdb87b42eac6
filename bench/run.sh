#!/usr/bin/env bash
# Runs every benchmark of a Release build and prints the figures the README
# quotes (medians). Usage: bench/run.sh [build-dir]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
b=$build/bench
reps=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
export PAD_BIN_DIR=$build/bin PADSIM_BIN=$build/bin/padsim QT_QPA_PLATFORM=offscreen

echo "== coordinate fit (9 / 100 / 1000 points)";   "$b/bench_calsolve_fit" "${reps[@]}"
echo "== calsolve process on the 9-point sample";    "$b/bench_calsolve_process" "${reps[@]}"
echo "== fit accuracy vs QR least squares";          "$b/calsolve_accuracy" 5000
echo "== padlink: 64 KiB read from the emulator";   "$b/bench_padlink_read" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== romgrab: 64 KiB dump from the emulator";   "$b/bench_romgrab_dump" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== tapfit: frames per phase, idle screen CPU"; "$b/bench_tapfit_frame" "${reps[@]}"
# Its stderr holds the solver's and the window's own lines, not figures.
echo "== tapfit: write-back, EXIT to result box";    "$b/bench_tapfit_writeback" 2>/dev/null
echo "== touchtune: type-3 load sequence at 1 ms";  "$b/bench_touchtune_load" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== touchtune window under Xvfb: start to dialog, threshold to every chip (type 3, 1 ms)"; "$b/bench_touchtune_window" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== romwrite on type 3: five images, reset and wait (/r /j), at 0 / 1 ms per report"; "$b/bench_romwrite" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== padctl on type 3: info (0 / 1 ms per report, floor 320 reports), threshold N end to end with its shares"; "$b/bench_padctl" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
