#!/usr/bin/env bash
# The main job, end to end, through the real windows, against an emulated
# master + 4 slave controller behind a distorted panel.
#
#   scripts/demo.sh [WORKSPACE]      (default: ./demo-workspace)
#
# With a display (DISPLAY set and reachable): opens touchtune on it, so you
# can look at the controller, change the threshold and press Calibrate to
# calibrate with the mouse. Without one: the same flow runs by itself under
# Xvfb - touchtune loads the controller, raises the threshold with "+",
# Calibrate opens tapfit, the nine targets are touched where the emulated
# panel reports them, EXIT writes the calibration back - and a summary
# follows. The workspace keeps the screenshots, output/report.txt, the dumps
# and test.log. Nothing is left running afterwards, also after Ctrl-C.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

W=1920 H=1080
step_name="setting up"
step() { step_name=$1; echo "== $1"; }
fail() { echo "demo failed at step '$step_name': $*" >&2; exit 1; }
trap 'rc=$?; [ $rc -ne 0 ] && echo "demo failed at step: $step_name (status $rc)" >&2' ERR

step "installing packages"
"$here/scripts/deps.sh"
step "building"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
bin=$here/build/bin

step "preparing the workspace"
ws=${1:-$PWD/demo-workspace}
mkdir -p "$ws"
ws=$(cd "$ws" && pwd)
rm -rf "$ws/bin" "$ws/flash" "$ws/pattern" "$ws/output" "$ws/screens"
mkdir -p "$ws/bin" "$ws/flash" "$ws/pattern" "$ws/output" "$ws/screens"
# The programs side by side, as installed, with tapfit's settings beside it.
cp -a "$bin"/{touchtune,tapfit,calsolve,romgrab,romwrite} "$bin"/libpadlink.so* "$bin/PJT_Setting.ini" "$ws/bin/"
rm -f "$ws"/{fw_M,fw_S0,fw_S1,fw_S2,fw_S3}.bin "$ws/test.log"

# Sockets need a short path; they live outside the workspace. The folder is
# also the programs' runtime folder (touchtune's lock), apart from any
# touchtune the user runs.
rt=$(mktemp -d /tmp/padsuite-demo-XXXXXX)
chmod 700 "$rt"
export XDG_RUNTIME_DIR=$rt
pids=()
# Programs the demo started that must keep running: pid -> what to say.
declare -A watched=()
watch() { watched[$1]=$2; }
unwatch() { unset "watched[$1]"; }
check_alive() {
  local p rc
  for p in "${!watched[@]}"; do
    if ! kill -0 "$p" 2>/dev/null; then
      rc=0; wait "$p" 2>/dev/null || rc=$?
      fail "${watched[$p]} ended early (status $rc)"
    fi
  done
}
cleanup() {
  trap - ERR
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$rt"
}
trap cleanup EXIT
trap 'echo; echo "interrupted" >&2; exit 130' INT TERM

sock=$rt/pad.sock
ctl() { "$bin/padsim" ctl --socket "$sock" "$@"; }
# Polls a condition (a command, run anew each time) every 100 ms, up to $1
# seconds; fails at once when a watched program has ended.
wait_for() {
  local secs=$1; shift
  local n=$((secs * 10))
  until "$@" >/dev/null 2>&1; do
    check_alive
    n=$((n - 1)); [ $n -gt 0 ] || return 1
    sleep 0.1
  done
}

step "starting the emulated controller"
"$bin/padsim" serve --socket "$sock" --state "$ws/flash" --type 3 --screen ${W}x${H} >"$ws/padsim.log" 2>&1 &
pids+=($!)
watch $! "the emulator (see $ws/padsim.log)"
wait_for 10 test -S "$sock" || fail "the emulator did not come up (see $ws/padsim.log)"
# A panel that is scaled, shifted and in keystone: touches land tens of pixels off.
ctl panel scale 0.9 1.04 >/dev/null
ctl panel offset 300 -120 >/dev/null
ctl panel perspective 0.00002 0.00001 >/dev/null
export PADLINK_EMULATOR=$sock
# The emulated panel's calibrations stay in the workspace, out of the
# user's own history (a later run on a real panel restores from it).
export XDG_STATE_HOME=$ws/state

threshold_of() { ctl peek "$1" 0xC44D 1 | tr -d ' \n'; }
thresholds() { local c out=""; for c in M S0 S1 S2 S3; do out+="$c=$((16#$(threshold_of $c))) "; done; echo "${out% }"; }
# RMS and worst distance in pixels between true positions on a 7 x 10 grid
# and where the controller reports them after its calibration.
accuracy() {
  local x y
  for y in 60 220 380 540 700 860 1020; do
    for x in 60 260 460 660 860 1060 1260 1460 1660 1860; do
      echo "$x $y $(ctl report $x $y | awk '$1 == "calibrated" { print $2, $3 }')"
    done
  done | awk '{ d = sqrt(($3 - $1)^2 + ($4 - $2)^2); s += d * d; n++; if (d > w) w = d }
              END { printf "RMS %.2f px, worst %.2f px\n", sqrt(s / n), w }'
}

identity=$(ctl status | awk '$1 == "type" || $1 == "chips" || $1 == "vendor" || $1 == "product" { printf "%s %s  ", $1, $2 }')
before_threshold=$(thresholds)
before_accuracy=$(accuracy)

cd "$ws"
run_touchtune() { "$ws/bin/touchtune" --mouse-touch; }

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  step "touchtune on your display"
  echo "touchtune is open on $DISPLAY: look at the controller, change the threshold,"
  echo "press Calibrate and click the targets. Close it to end the demo."
  run_touchtune || true
else
  . "$here/scripts/demo-headless.sh"
fi

# tapfit's own check on the screen after the write-back, from its report.
verification_line() {
  local v
  v=$(sed -n 's/^  RMS [0-9.]* px, worst \([0-9.]*\) px: \(PASS\|FAIL\).*/\2, worst \1 px/p' "$ws/output/report.txt" 2>/dev/null | tail -n 1)
  echo "verification:        ${v:-none}"
}

step "summary"
summary=$(cat <<EOF
workspace:           $ws
controller:          $identity
threshold before:    $before_threshold
threshold after:     $(thresholds)
calibration before:  $before_accuracy
calibration after:   $(accuracy)
$(verification_line)
EOF
)
echo "$summary" | tee "$ws/summary.txt"
[ -f "$ws/output/report.txt" ] && echo "calibration report:  $ws/output/report.txt"
ls "$ws/screens"/*.png >/dev/null 2>&1 && echo "screenshots:         $ws/screens/"
exit 0
