#!/usr/bin/env bash
# Smoke test of the tool strip: starts `quorel examples/population.qrm` under Xvfb, ends the splash,
# clicks the converter button of the model window's tool strip with xdotool and checks on the
# screen that the button now shows as the current tool (its dark right edge), then quits with
# Ctrl+Q. Exits 77 (skipped) when Xvfb or xdotool is not installed.
#   run_tools_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself; its settings go to $work.
cd "$(dirname "$app")"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" examples/population.qrm >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window fills the frame below the menu bar; its content starts 39 pixels below the
# frame's top and 1 right of its left. The converter's button spans x 74 to 96 of the content:
# a plain button's face is light grey (dddddd) to its right edge, the current tool's has a dark
# grey edge (777777) there, as the pointer's button (x 386 to 408) has at first.
content_x=$((X + 1))
content_y=$((Y + 39))
edge_x=$((content_x + 96))
edge_y=$((content_y + 10))
pointer_edge_x=$((content_x + 408))

screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window with its tool strip" $((X + 600)) $((Y + 19)) 000000 \
    dark $((edge_x - 20)) $((edge_y - 6)) $((edge_x - 4)) $((edge_y + 6))
sleep 0.5

xdotool mousemove --sync $((content_x + 85)) $((content_y + 10))
sleep 0.2
xdotool click 1
screen_shows "the converter button highlighted" $edge_x $edge_y 777777 $pointer_edge_x $edge_y dddddd

xdotool mousemove --sync $((X + 400)) $((Y + 400))
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "tool strip smoke test passed"
