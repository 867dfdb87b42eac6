#!/usr/bin/env bash
# fuzz.sh [seconds]: builds every fuzz target with Clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, then runs
# each for a bounded time (default 30 s, or PAD_FUZZ_SECONDS) from its seed
# corpus. Fails on any crash, hang, leak or sanitizer report; the input that
# did it is kept in build-fuzz/findings/<target>/. Skipped without clang++.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-${PAD_FUZZ_SECONDS:-30}}
dir=build-fuzz

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found, fuzzing skipped"
  exit 0
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAD_SANITIZE=ON -DPAD_FUZZ=ON -DPAD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target pad_fuzzers

# The suite's sanitizer settings, then what fuzzing changes: the fast
# unwinder on every allocation (the slow one costs most of the run), and an
# abort on a report so libFuzzer keeps the input.
while IFS= read -r line; do
  case $line in [A-Z]*=*) export "${line//@SOURCE_DIR@/$here}" ;; esac
done <cmake/sanitizers.env
export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=1:abort_on_error=1
export QT_QPA_PLATFORM=offscreen

failed=()
while IFS='=' read -r target corpus; do
  [ -n "$target" ] || continue
  work=$dir/findings/$target
  rm -rf "$work" && mkdir -p "$work/corpus"
  echo "== $target: ${seconds} s"
  # New inputs go to a scratch corpus; the checked-in seeds stay as they are.
  if ! "$dir/fuzz/$target" "$work/corpus" "$corpus" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/" \
       >"$work/log" 2>&1; then
    tail -n 40 "$work/log"
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/log" | tr '\n' ' '; echo
  fi
done <"$dir/fuzz/targets.txt"

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: failures in: ${failed[*]} (inputs under $dir/findings/)" >&2
  exit 1
fi
echo "fuzz.sh: every target ran ${seconds} s clean."
