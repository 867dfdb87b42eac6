# Sourced by demo.sh when there is no display: the same flow a technician
# goes through, run under Xvfb with xdotool clicks, with screenshots.
# Uses: $ws $rt $bin W H ctl step fail wait_for pids.

step "starting a virtual display (Xvfb ${W}x${H})"
exec 5>"$rt/display"
Xvfb -displayfd 5 -screen 0 ${W}x${H}x24 -nolisten tcp >"$ws/xvfb.log" 2>&1 &
pids+=($!)
watch $! "Xvfb (see $ws/xvfb.log)"
exec 5>&-
wait_for 10 test -s "$rt/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$rt/display")
export QT_QPA_PLATFORM=xcb

shot() { import -window root "$ws/screens/$1.png"; echo "   screenshot screens/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
window_at() { # prints "X Y" of a window's top left corner
  xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }'
}
# Presses Enter in the box titled $1 until it is gone.
close_box() {
  local n box
  for n in 1 2 3 4 5 6 7 8 9 10; do
    box=$(visible "$1")
    [ -n "$box" ] || return 0
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || xdotool windowfocus "$box" >/dev/null 2>&1 || true
    xdotool key --window "$box" Return >/dev/null 2>&1 || xdotool key Return >/dev/null 2>&1 || true
    sleep 0.3
  done
  [ -z "$(visible "$1")" ]
}
values_in() { [ -f "$1" ] && wc -w <"$1" || echo -1; }
# True when file $1 holds $2 values; a command, so wait_for counts anew each time.
holds_values() { [ "$(values_in "$1")" -eq "$2" ]; }

# Where the settings dialog's controls sit inside it: its layout is fixed
# (Designer form, fixed size), measured once from the form.
PLUS=(253 143)      # "+" of the threshold
CALIB=(232 72)      # "Calibrate"
SETTINGS_TAB=(35 12)
ABOUT_TAB=(100 12)

step "touchtune loads the controller"
"$ws/bin/touchtune" --mouse-touch >"$ws/touchtune.out" 2>&1 &
tt=$!
pids+=($tt)
watch $tt "touchtune (see $ws/touchtune.out and $ws/test.log)"
wait_for 10 visible '^Loading data\.\.\.$' && shot 01-touchtune-loading || true
wait_for 60 visible '^QL Controller$' || fail "the settings dialog did not open (see $ws/test.log)"
dlg=$(visible '^QL Controller$')
read -r dx dy < <(window_at "$dlg")
sleep 0.3
shot 02-touchtune-settings

step "touchtune: the About tab"
click $((dx + ABOUT_TAB[0])) $((dy + ABOUT_TAB[1]))
sleep 0.3
shot 03-touchtune-about
click $((dx + SETTINGS_TAB[0])) $((dy + SETTINGS_TAB[1]))

step "touchtune: threshold +1 on every chip"
want=$(( 16#$(threshold_of M) + 1 ))
resets=$(ctl status | awk '$1 == "resets" { print $2 }')
click $((dx + PLUS[0])) $((dy + PLUS[1]))
all_hold() { local c; for c in M S0 S1 S2 S3; do [ $((16#$(threshold_of $c))) -eq "$want" ] || return 1; done; }
wait_for 60 all_hold || fail "the controller does not hold threshold $want on every chip"
# The controller resets after the update and touchtune reloads it.
came_back() { [ "$(ctl status | awk '$1 == "resets" { print $2 }')" -gt "$resets" ] && ctl status | grep -q '^plugged yes'; }
wait_for 30 came_back || fail "the controller did not come back after its reset"
# touchtune reloads on the removal and the arrival; it takes input again once
# no tool runs and no reload has shown its bar for a while.
busy_now() { pgrep -P "$tt" >/dev/null || xdotool search --onlyvisible --name '^Loading data\.\.\.$' >/dev/null 2>&1; }
settle() {
  local quiet=0 n=600
  while [ $quiet -lt 20 ] && [ $n -gt 0 ]; do
    if busy_now; then quiet=0; else quiet=$((quiet + 1)); fi
    n=$((n - 1)); sleep 0.1
  done
  [ $quiet -ge 20 ]
}
settle || fail "touchtune did not settle after the update"
shot 04-touchtune-after-apply

step "Calibrate opens tapfit"
tapfit_window() { local id; id=$(xdotool search --onlyvisible --class tapfit 2>/dev/null | head -n 1) &&
  [ -n "$id" ] && xdotool getwindowgeometry "$id" | grep -q "${W}x${H}"; }
opened=no
for attempt in 1 2 3 4 5; do
  click $((dx + CALIB[0])) $((dy + CALIB[1]))
  if wait_for 15 tapfit_window; then opened=yes; break; fi
  # Still busy with the update: touchtune says so in a "warning" box.
  close_box '^warning$' || true
  settle || true
done
[ $opened = yes ] || fail "tapfit's calibration window did not open"
calibration_is_identity() { [ "$(ctl calibration | head -n 1)" = "1 0 0 0 1 0 0 0" ]; }
wait_for 10 calibration_is_identity || fail "tapfit did not prepare the controller"
sleep 0.3
shot 05-tapfit-opening

step "tapfit: touching the nine targets"
reported() { ctl report "$1" "$2" | awk '$1 == "calibrated" { printf "%d %d\n", $2 + 0.5, $3 + 0.5 }'; }
click 700 400
wait_for 10 holds_values pattern/trainTargetX.txt 0 || fail "the run did not open"
xs=($((W / 10)) $((W / 2)) $((W - W / 10)))
ys=($((H / 10)) $((H / 2)) $((H - H / 10)))
for n in 0 1 2 3 4 5 6 7 8; do
  read -r px py < <(reported "${xs[n / 3]}" "${ys[n % 3]}")
  click "$px" "$py"
  wait_for 10 holds_values pattern/trainTargetX.txt $((n + 1)) || fail "target $((n + 1)) was not taken"
  [ $n -eq 3 ] && { sleep 0.2; shot 06-tapfit-target; }
  sleep 0.15
done
sleep 0.3
shot 07-tapfit-result

step "tapfit: EXIT writes the calibration back"
# A finger on the drawn EXIT: until the new calibration is written the
# panel reports it where it lands, tens of pixels off. EXIT takes touches
# from the frame after the last target on; touch it again until the menu
# shows (the write-back has begun), then wait for its answer.
read -r ex ey < <(reported $((W / 4)) $((H / 2)))
answered=no
for attempt in 1 2 3 4 5 6; do
  [ -n "$(visible '^Position Calibration$')" ] || click "$ex" "$ey"
  if wait_for 5 visible '^Message Box$'; then answered=yes; break; fi
done
[ $answered = yes ] || fail "the write-back did not end with its message box"
sleep 0.3
shot 08-tapfit-written
close_box '^Message Box$' || fail "the message box did not close"

step "tapfit: five crosses check the new calibration"
# Each cross touched where the calibrated panel now reports a touch on it.
sleep 0.3
shot 09-tapfit-verify-cross
for c in "$((W * 3 / 10)) $((H / 4))" "$((W * 7 / 10)) $((H / 4))" "$((W / 2)) $((H / 2))" \
         "$((W * 3 / 10)) $((H * 3 / 4))" "$((W * 7 / 10)) $((H * 3 / 4))"; do
  read -r px py < <(reported $c)
  click "$px" "$py"
  sleep 0.3
done
verified() { grep -q '^Verification' output/report.txt 2>/dev/null; }
wait_for 10 verified || fail "the verification did not end with its summary"
sleep 0.3
shot 10-tapfit-verification
# DONE, where EXIT was: back to the menu.
read -r px py < <(reported $((W / 4)) $((H / 2)))
click "$px" "$py"
wait_for 10 visible '^Position Calibration$' || fail "DONE did not lead to tapfit's menu"

step "closing tapfit's menu ends tapfit and touchtune"
menu=$(visible '^Position Calibration$')
[ -n "$menu" ] || fail "tapfit's menu is not shown"
read -r mx my < <(window_at "$menu")
# "[3]   CHECK  IT  ~  BYE !": its centre inside the menu window.
unwatch "$tt"
click $((mx + 80 + 20 + 235)) $((my + 20 + 450 + 50))
wait "$tt" || fail "touchtune ended with status $?"
