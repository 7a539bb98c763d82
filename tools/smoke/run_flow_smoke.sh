#!/usr/bin/env bash
# Smoke test of the flow tool: starts `quorel` on a copy of examples/population.qrm under Xvfb,
# ends the splash, picks the flow tool in the model window's tool strip, drags a flow over empty
# space with xdotool (it starts and ends in new clouds), checks that the screen shows the new
# pipe, saves with Ctrl+S and quits with Ctrl+Q. Exits 77 (skipped) when Xvfb or xdotool is not
# installed.
#   run_flow_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself; its settings go to $work.
cd "$(dirname "$app")"
cp examples/population.qrm "$work/flow.qrm"
before=$(md5sum <"$work/flow.qrm")
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/flow.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window's content starts 39 pixels below the frame's top and 1 right of its left; the
# flow tool's button spans x 50 to 72 of the content, the converter's (x 74 to 96) shows the
# tool strip is drawn.
content_x=$((X + 1))
content_y=$((Y + 39))
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window with its tool strip" $((X + 600)) $((Y + 19)) 000000 \
    dark $((content_x + 76)) $((content_y + 4)) $((content_x + 92)) $((content_y + 16))
sleep 0.5

xdotool mousemove --sync $((content_x + 61)) $((content_y + 10))
sleep 0.2
xdotool click 1
sleep 0.3

# The flow: pressed low in the window, dragged right in steps, let go.
from_x=$((content_x + 150))
flow_y=$((content_y + 560))
xdotool mousemove --sync $from_x $flow_y
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 20); do
    xdotool mousemove --sync $((from_x + step * 10)) $flow_y
    sleep 0.02
done
sleep 0.2
xdotool mouseup 1
# The pipe's walls run along the route, a few pixels above and below the pointer's height.
screen_shows "the new flow" dark $((from_x + 40)) $((flow_y - 6)) $((from_x + 60)) $((flow_y + 6))

xdotool key --window "$wid" ctrl+s
for _ in $(seq 100); do
    [ "$(md5sum <"$work/flow.qrm")" != "$before" ] && break
    sleep 0.1
done
[ "$(md5sum <"$work/flow.qrm")" != "$before" ] || { echo "Ctrl+S did not save the flow"; cat "$work/app.log"; exit 1; }

xdotool mousemove --sync $((X + 400)) $((Y + 400))
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "flow tool smoke test passed"
