#!/usr/bin/env bash
# The main job, end to end against the emulated controller:
#   1. start the emulator (a master + 4 slave controller),
#   2. dump the master and the first slave with romgrab, as touchtune does,
#   3. raise the touch threshold in both images and write them back with
#      romwrite (verified, then reset), and dump again to show the change,
#   4. solve the bundled 9-point calibration with calsolve.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
bin=$here/build/bin

work=$(mktemp -d /tmp/padsuite-demo-XXXXXX)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

sock=$work/pad.sock
mkdir -p "$work/state"
"$bin/padsim" serve --socket "$sock" --state "$work/state" --type 3 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || { echo "the emulator did not start" >&2; exit 1; }
export PADLINK_EMULATOR=$sock
cd "$work"

threshold() { od -An -tu1 -j $((0xC44D)) -N1 "$1" | tr -d ' '; }

echo "== emulated controller"
"$bin/padsim" ctl --socket "$sock" status | grep -E '^(type|chips|vendor|product) '

echo; echo "== romgrab: dump the master and the first slave"
"$bin/romgrab" fw_M.bin </dev/null | tail -n 2
"$bin/romgrab" /s5 fw_S0.bin </dev/null | tail -n 2
echo "threshold in fw_M.bin: $(threshold fw_M.bin), in fw_S0.bin: $(threshold fw_S0.bin)"

echo; echo "== romwrite: threshold 20 into both images, write, verify, reset"
for f in fw_M.bin fw_S0.bin; do
  printf '\x14' | dd of=$f bs=1 seek=$((0xC44D)) conv=notrunc status=none
done
"$bin/romwrite" fw_M.bin fw_S0.bin /r /j </dev/null
"$bin/romgrab" /aA000C000 /z4096 param_M.bin </dev/null >/dev/null
echo "threshold the controller now holds: $(od -An -tu1 -j $((0x44D)) -N1 param_M.bin | tr -d ' ')"

echo; echo "== calsolve: the bundled 9-point calibration (1920x1080)"
cp -r "$here/calsolve/sample/pattern" .
mkdir -p output
"$bin/calsolve" </dev/null
echo "output/result.txt: $(cat output/result.txt)"
