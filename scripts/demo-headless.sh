# Sourced by demo.sh when there is no display: the same flow a technician
# goes through, run under Xvfb with xdotool clicks, with screenshots.
# Uses: $ws $rt $bin W H ctl step fail wait_for pids.

step "starting a virtual display (Xvfb ${W}x${H})"
exec 5>"$rt/display"
Xvfb -displayfd 5 -screen 0 ${W}x${H}x24 -nolisten tcp >"$rt/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
wait_for 10 test -s "$rt/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$rt/display")
export XDG_RUNTIME_DIR=$rt QT_QPA_PLATFORM=xcb

shot() { import -window root "$ws/screens/$1.png"; echo "   screenshot screens/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
window_at() { # prints "X Y" of a window's top left corner
  xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } END { print x, y }'
}
values_in() { [ -f "$1" ] && wc -w <"$1" || echo -1; }

# Where the settings dialog's controls sit inside it (its fixed layout).
PLUS=(240 133)     # "+" of the threshold
CALIB=(220 56)     # "Calibrate"
ABOUT_TAB=(85 12)  # the "About" tab
SETTINGS_TAB=(30 12)

step "touchtune loads the controller"
"$ws/bin/touchtune" --mouse-touch >"$ws/touchtune.out" 2>&1 &
tt=$!
pids+=($tt)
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
wait_for 60 sh -c '! xdotool search --onlyvisible --name "^Loading data\.\.\.$"' || fail "touchtune did not finish reloading"
sleep 0.5
shot 04-touchtune-after-apply

step "Calibrate opens tapfit"
click $((dx + CALIB[0])) $((dy + CALIB[1]))
tapfit_window() { local id; id=$(xdotool search --onlyvisible --class tapfit 2>/dev/null | head -n 1) &&
  [ -n "$id" ] && xdotool getwindowgeometry "$id" | grep -q "${W}x${H}"; }
wait_for 30 tapfit_window || fail "tapfit's calibration window did not open"
wait_for 10 sh -c "[ \"\$($bin/padsim ctl --socket $rt/pad.sock calibration | head -n 1)\" = '1 0 0 0 1 0 0 0' ]" ||
  fail "tapfit did not prepare the controller"
sleep 0.3
shot 05-tapfit-opening

step "tapfit: touching the nine targets"
reported() { ctl report "$1" "$2" | awk '$1 == "calibrated" { printf "%d %d\n", $2 + 0.5, $3 + 0.5 }'; }
click 700 400
wait_for 10 test "$(values_in pattern/trainTargetX.txt)" -eq 0 || fail "the run did not open"
xs=($((W / 10)) $((W / 2)) $((W - W / 10)))
ys=($((H / 10)) $((H / 2)) $((H - H / 10)))
for n in 0 1 2 3 4 5 6 7 8; do
  read -r px py < <(reported "${xs[n / 3]}" "${ys[n % 3]}")
  click "$px" "$py"
  wait_for 10 test "$(values_in pattern/trainTargetX.txt)" -eq $((n + 1)) || fail "target $((n + 1)) was not taken"
  [ $n -eq 3 ] && { sleep 0.2; shot 06-tapfit-target; }
  sleep 0.15
done
sleep 0.3
shot 07-tapfit-result

step "tapfit: EXIT writes the calibration back"
click $((W / 4)) $((H / 2))
wait_for 20 visible '^Message Box$' || fail "the write-back did not end with its message box"
sleep 0.3
shot 08-tapfit-written
box=$(visible '^Message Box$')
xdotool windowfocus --sync "$box" key --window "$box" Return
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Message Box$"'

step "closing tapfit's menu ends tapfit and touchtune"
menu=$(visible '^Position Calibration$')
[ -n "$menu" ] || fail "tapfit's menu is not shown"
read -r mx my < <(window_at "$menu")
# "[3]   CHECK  IT  ~  BYE !": its centre inside the menu window.
click $((mx + 80 + 20 + 235)) $((my + 20 + 450 + 50))
wait "$tt" || fail "touchtune ended with status $?"
