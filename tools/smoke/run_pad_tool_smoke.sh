#!/usr/bin/env bash
# Smoke test of the graph pad tool: starts `quorel` on a copy of examples/population.qrm under
# Xvfb, ends the splash, clicks the graph pad tool's button in the model window's top strip and
# then an empty spot of the diagram, checks on the screen that the new pad's window shows at its
# default place (content at 10,70 of the frame, 492 x 282) with its page corner, saves with
# Ctrl+S and quits with Ctrl+Q. The saved file must hold a pad icon 'D'. Exits 77 (skipped) when
# Xvfb or xdotool is not installed.
#   run_pad_tool_smoke.sh QUOREL XWD_CHECK DOCUMENT_OBJECTS
set -u
app=$1
check=$2
objects=$3

source "$(dirname "$0")/xvfb_session.sh"

cd "$(dirname "$app")"
cp examples/population.qrm "$work/pad_tool.qrm"
before=$(md5sum <"$work/pad_tool.qrm")
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/pad_tool.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window's content starts 39 pixels below the frame's top and 1 right of its left; the
# graph pad tool's button spans x 242 to 265 of the top strip.
content_x=$((X + 1))
content_y=$((Y + 39))
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window" $((X + 600)) $((Y + 19)) 000000
sleep 0.5

xdotool mousemove --sync $((content_x + 253)) $((content_y + 10))
sleep 0.2
xdotool click 1
sleep 0.3
xdotool mousemove --sync $((content_x + 700)) $((content_y + 460))
sleep 0.2
xdotool click 1

# The pad window's content has its bottom-left at (10, 352) of the frame: the corner's diagonal
# passes (18, 343), its white forward triangle holds (23, 339).
screen_shows "the new graph pad's page corner" $((X + 18)) $((Y + 343)) 000000 $((X + 23)) $((Y + 339)) ffffff

xdotool key --window "$wid" ctrl+s
for _ in $(seq 100); do
    [ "$(md5sum <"$work/pad_tool.qrm")" != "$before" ] && break
    sleep 0.1
done
[ "$(md5sum <"$work/pad_tool.qrm")" != "$before" ] || { echo "Ctrl+S did not save the pad"; cat "$work/app.log"; exit 1; }

xdotool mousemove --sync $((X + 400)) $((Y + 400))
xdotool key --window "$wid" ctrl+q
sleep 1
kill -0 "$app_pid" 2>/dev/null && xdotool key --window "$wid" Return
expect_clean_exit "Ctrl+Q"

"$objects" "$work/pad_tool.qrm" >"$work/objects.txt" 2>"$work/objects.log" || {
    echo "the saved document could not be read"; cat "$work/objects.log"; exit 1; }
awk '$2 == "D"' "$work/objects.txt" | grep -q . || { echo "no pad icon was saved"; cat "$work/objects.txt"; exit 1; }
echo "pad tool smoke test passed"
