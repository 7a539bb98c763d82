#!/usr/bin/env bash
# Smoke test of the frame tool: starts `quorel examples/population.qrm` under Xvfb, ends the
# splash, clicks the sector button of the model window's tool strip and then empty space below the
# diagram with xdotool, and checks on the screen that a sector's frame is drawn there (its left
# edge black, its inside white), then quits with Ctrl+Q, answering the save question with Return
# (the copy it opened is saved). Exits 77 (skipped) when Xvfb or xdotool is not installed.
#   run_sector_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself; its settings go to $work.
cd "$(dirname "$app")"
cp examples/population.qrm "$work/population.qrm"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/population.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window fills the frame below the menu bar; its content starts 39 pixels below the
# frame's top and 1 right of its left. The sector button spans x 194 to 217 of the content; a
# click at (60, 330) of the content makes a 300 x 150 sector whose left edge runs down x 60.
content_x=$((X + 1))
content_y=$((Y + 39))
edge_x=$((content_x + 60))
edge_y=$((content_y + 420))
inside_x=$((content_x + 200))

screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window with its tool strip" $((X + 600)) $((Y + 19)) 000000 $edge_x $edge_y ffffff
sleep 0.5

xdotool mousemove --sync $((content_x + 205)) $((content_y + 10))
sleep 0.2
xdotool click 1
sleep 0.3
xdotool mousemove --sync $((content_x + 60)) $((content_y + 330))
sleep 0.2
xdotool click 1
screen_shows "the new sector" $edge_x $edge_y 000000 $inside_x $edge_y ffffff

xdotool mousemove --sync $((X + 400)) $((Y + 400))
xdotool key --window "$wid" ctrl+q
sleep 0.5
xdotool key --window "$wid" Return
expect_clean_exit "Ctrl+Q"
echo "sector smoke test passed"
