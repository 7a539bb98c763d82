#!/usr/bin/env bash
# Smoke test of a new model from start to end: starts quorel under Xvfb on a copy of
# examples/population.qrm, ends the splash, starts a new model with Ctrl+N, draws a stock, a flow
# from a new cloud into it and a converter with the tool strip, defines the stock (initial value
# 10), the flow (2) and the converter (3) through their definition dialogs, runs the model with
# Ctrl+R, saves it with Ctrl+S as new.qrm, opens it again with Ctrl+O (a click on its row, then
# Return) and quits with Ctrl+Q. The batch run of the saved file must print the stock's end
# value, 10 + 2 x 12 = 34.
# Exits 77 (skipped) only when Xvfb or xdotool is not installed.
#   run_new_model_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

app=$(cd "$(dirname "$app")" && pwd)/$(basename "$app")
cp "$(dirname "$app")/examples/population.qrm" "$work/population.qrm"
cd "$work"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" population.qrm >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The model window's content starts 39 pixels below the frame's top and 1 right of its left; a
# model point (v, h) shows at (h + 25, v + 22) of the content at 100 %. The tool strip's buttons:
# the stock's at x 26 to 48, the flow's at 50 to 72, the converter's at 74 to 96.
content_x=$((X + 1))
content_y=$((Y + 39))

click_at() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

# A new object's name opens selected for typing: the name typed replaces it, Shift+Return ends it.
name_it() {
    xdotool type --window "$wid" --delay 50 "$1"
    xdotool key --window "$wid" shift+Return
    sleep 0.3
}

double_click_at() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
}

screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
click_at $((X + 250)) $((Y + 200))
# The example's stock Population, at model (120, 300).
screen_shows "the example's model window" $((X + 600)) $((Y + 19)) 000000 \
    dark $((content_x + 320)) $((content_y + 124)) $((content_x + 330)) $((content_y + 126))
sleep 0.5

# Ctrl+N: the example, unchanged, closes without a question and an empty untitled model opens.
xdotool key --window "$wid" ctrl+n
screen_shows "an empty new model" $((X + 600)) $((Y + 19)) 000000 \
    $((content_x + 320)) $((content_y + 125)) ffffff $((content_x + 300)) $((content_y + 200)) ffffff
echo "Ctrl+N started a new model"

# A stock "level" at model (200, 300), a flow "inflow" from a new cloud at model (200, 120) into
# it, and a converter "k" at model (80, 300).
stock_x=$((content_x + 325))
stock_y=$((content_y + 222))
click_at $((content_x + 37)) $((content_y + 10))
click_at $stock_x $stock_y
name_it level
screen_shows "the new stock" dark $((stock_x - 22)) $((stock_y - 18)) $((stock_x - 18)) $((stock_y + 18))

click_at $((content_x + 61)) $((content_y + 10))
from_x=$((content_x + 145))
xdotool mousemove --sync $from_x $stock_y
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 17); do
    xdotool mousemove --sync $((from_x + step * 10)) $stock_y
    sleep 0.02
done
sleep 0.2
xdotool mouseup 1
sleep 0.3
name_it inflow
screen_shows "the new flow" dark $((from_x + 40)) $((stock_y - 6)) $((from_x + 60)) $((stock_y + 6))

conv_x=$((content_x + 325))
conv_y=$((content_y + 102))
click_at $((content_x + 85)) $((content_y + 10))
click_at $conv_x $conv_y
name_it k
screen_shows "the new converter" dark $((conv_x - 12)) $((conv_y - 12)) $((conv_x + 12)) $((conv_y + 12))
# Back to the pointer (x 386 to 408).
click_at $((content_x + 397)) $((content_y + 10))
echo "a stock, a flow and a converter were drawn"

# Each definition dialog shows its OK button (a dark frame in the area given, of the frame), takes
# the number typed into its selected equation and closes with Enter.
define() {
    double_click_at "$1" "$2"
    screen_shows "the definition dialog of $3" dark $((X + $5)) $((Y + $6)) $((X + $7)) $((Y + $8))
    sleep 0.3
    xdotool type --window "$wid" --delay 50 "$4"
    xdotool key --window "$wid" KP_Enter
    screen_shows "the model window after defining $3" $((X + 400)) $((Y + 300)) ffffff
    sleep 0.3
}
define $stock_x $stock_y "the stock" 10 500 374 572 406
define $((from_x + 85)) $stock_y "the flow" 2 670 432 732 458
define $conv_x $conv_y "the converter" 3 500 374 572 406
echo "the three were defined"

# Ctrl+R runs the model to its stop time; then Ctrl+S saves it as new.qrm.
xdotool key --window "$wid" ctrl+r
sleep 2
xdotool key --window "$wid" ctrl+s
screen_shows "the Save dialog" dark $((X + 625)) $((Y + 376)) $((X + 660)) $((Y + 388)) $((X + 650)) $((Y + 300)) ffffff
xdotool key --window "$wid" ctrl+a BackSpace
xdotool type --window "$wid" --delay 50 new
xdotool key --window "$wid" Return
for _ in $(seq 50); do
    [ -s "$work/new.qrm" ] && break
    sleep 0.1
done
[ -s "$work/new.qrm" ] || { echo "Ctrl+S saved no new.qrm"; ls -la "$work"; cat "$work/app.log"; exit 1; }
echo "Ctrl+S saved new.qrm"

# Ctrl+O: the Open dialog lists new.qrm first; a click on its row selects it and Return opens it.
xdotool key --window "$wid" ctrl+o
screen_shows "the Open dialog" dark $((X + 625)) $((Y + 376)) $((X + 660)) $((Y + 388))
sleep 0.3
# The dialog, 390 by 290, stands centred across the frame and a third of the way down below the
# menu bar; its list's first row is 40 to 58 below its top, from 20 right of its left.
list_x=$((X + (WIDTH - 390) / 2 + 50))
list_y=$((Y + 20 + (HEIGHT - 20 - 290) / 3 + 49))
click_at $list_x $list_y
xdotool key --window "$wid" Return
screen_shows "new.qrm open again" $((X + 600)) $((Y + 19)) 000000 \
    dark $((stock_x - 22)) $((stock_y - 18)) $((stock_x - 18)) $((stock_y + 18))
echo "Ctrl+O opened new.qrm again"

xdotool mousemove --sync $((X + 700)) $((Y + 600))
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"

out=$(QUOREL_HEADLESS=1 "$app" --batch "$work/new.qrm" 2>&1)
echo "$out"
echo "$out" | grep -Eq '(^|[^0-9.])34([^0-9.]|$)' || { echo "the batch run of new.qrm does not end at 34"; exit 1; }
echo "new model smoke test passed"
