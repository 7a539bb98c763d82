#!/usr/bin/env bash
# Smoke test of dragging with the pointer: starts `quorel` on a copy of examples/population.qrm
# under Xvfb, ends the splash, presses on the Population stock, holds the button and drags the
# stock 40 pixels right and 60 down with xdotool, checks on the screen that the stock is drawn at
# its new place, saves with Ctrl+S and quits with Ctrl+Q. The saved file must hold the stock at its
# new place with its inflow ending on its box and its outflow leaving it, the clouds where they
# were. Exits 77 (skipped) when Xvfb or xdotool is not installed.
#   run_drag_smoke.sh QUOREL XWD_CHECK DOCUMENT_OBJECTS
set -u
app=$1
check=$2
objects=$3

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself; its settings go to $work.
cd "$(dirname "$app")"
cp examples/population.qrm "$work/drag.qrm"
before=$(md5sum <"$work/drag.qrm")
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/drag.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window's content starts 39 pixels below the frame's top and 1 right of its left; a
# model point (v, h) shows at (h + 25, v + 22) of the content (tool strip and top strip) at 100 %.
# The stock stands at (120, 300): its box runs from x 303 to 347 and y 125 to 159 of the content.
content_x=$((X + 1))
content_y=$((Y + 39))
stock_x=$((content_x + 325))
stock_y=$((content_y + 142))
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window with the stock" $((X + 600)) $((Y + 19)) 000000 \
    dark $((stock_x - 5)) $((content_y + 124)) $((stock_x + 5)) $((content_y + 126))
sleep 0.5

# Pressed inside the box, held until it drags, moved in steps, let go.
xdotool mousemove --sync $stock_x $stock_y
sleep 0.2
xdotool mousedown 1
sleep 0.5
for step in $(seq 1 20); do
    xdotool mousemove --sync $((stock_x + step * 2)) $((stock_y + step * 3))
    sleep 0.03
done
sleep 0.3
xdotool mouseup 1
# The box's top edge now runs at y 185 of the content, where the space above it was white.
screen_shows "the stock at its new place" \
    dark $((stock_x + 35)) $((content_y + 184)) $((stock_x + 45)) $((content_y + 186)) \
    $((stock_x + 10)) $((content_y + 125)) ffffff

xdotool key --window "$wid" ctrl+s
for _ in $(seq 100); do
    [ "$(md5sum <"$work/drag.qrm")" != "$before" ] && break
    sleep 0.1
done
[ "$(md5sum <"$work/drag.qrm")" != "$before" ] || { echo "Ctrl+S did not save the drag"; cat "$work/app.log"; exit 1; }

xdotool mousemove --sync $((X + 400)) $((Y + 400))
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"

# What was saved: "index kind v h name [route v,h ...]" per object.
"$objects" "$work/drag.qrm" >"$work/objects.txt" 2>"$work/objects.log" || {
    echo "the saved document could not be read"; cat "$work/objects.log"; exit 1; }
fail() { echo "$1"; cat "$work/objects.txt"; exit 1; }
read -r _ _ sv sh _ < <(awk '$2 == "s" && $5 == "Population"' "$work/objects.txt")
[ "${sv:-}" = 180 ] && [ "${sh:-}" = 340 ] || fail "the stock was not saved at (180, 340)"
# The last point of the inflow and the first of the outflow lie on a side of the stock's box
# (22 either side of its centre across, 17 up and down); the clouds' ends stay.
births=$(awk '$5 == "births" { print $7, $NF }' "$work/objects.txt")
deaths=$(awk '$5 == "deaths" { print $7, $NF }' "$work/objects.txt")
read -r births_start births_end <<<"$births"
read -r deaths_start deaths_end <<<"$deaths"
on_box() { # POINT
    local v=${1%,*} h=${1#*,}
    local across=$(( (h == sh - 22 || h == sh + 22) && v >= sv - 17 && v <= sv + 17 ))
    local along=$(( (v == sv - 17 || v == sv + 17) && h >= sh - 22 && h <= sh + 22 ))
    [ "$across" = 1 ] || [ "$along" = 1 ]
}
on_box "${births_end:-0,0}" || fail "the inflow does not end on the stock"
on_box "${deaths_start:-0,0}" || fail "the outflow does not leave the stock"
[ "${births_start:-}" = 120,82 ] || fail "the inflow's cloud end moved"
[ "${deaths_end:-}" = 120,517 ] || fail "the outflow's cloud end moved"
echo "drag smoke test passed"
