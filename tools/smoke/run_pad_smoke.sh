#!/usr/bin/env bash
# Smoke test of pad windows: starts `quorel` on a copy of tests/fixtures/output/pad_window.qrm (the
# epidemic model with a two-page graph pad saved in its own window, content at global 90,130 and
# 400 x 250 pixels) under Xvfb, ends the splash, and checks on the screen that the pad window
# shows at its saved place with its page corner (the black diagonal and the white forward
# triangle at its bottom-left), then quits with Ctrl+Q. Exits 77 (skipped) when Xvfb or xdotool
# is not installed.
#   run_pad_smoke.sh QUOREL XWD_CHECK DOCUMENT
set -u
app=$1
check=$2
document=$3

source "$(dirname "$0")/xvfb_session.sh"

cd "$(dirname "$app")"
cp "$document" "$work/pad_window.qrm"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/pad_window.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The pad's content is at global (90, 130) of the frame, 250 pixels high: its bottom-left corner
# at (90, 380). The diagonal passes (98, 371); the forward triangle holds (103, 367).
diagonal_x=$((X + 98))
diagonal_y=$((Y + 371))
inside_x=$((X + 103))
inside_y=$((Y + 367))

screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 700)) $((Y + 600))
sleep 0.2
xdotool click 1
screen_shows "the pad window's page corner" $diagonal_x $diagonal_y 000000 $inside_x $inside_y ffffff

# Ctrl+Q quits; a question about saving the document is answered with Return (the copy is saved).
xdotool mousemove --sync $((X + 700)) $((Y + 600))
xdotool key --window "$wid" ctrl+q
sleep 1
kill -0 "$app_pid" 2>/dev/null && xdotool key --window "$wid" Return
sleep 1
kill -0 "$app_pid" 2>/dev/null && xdotool key --window "$wid" Return
expect_clean_exit "Ctrl+Q"
echo "pad smoke test passed"
