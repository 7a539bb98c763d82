#!/usr/bin/env bash
# Smoke test of a graph growing during a run: starts `quorel` on a copy of
# tests/fixtures/output/graph_run.qrm (the epidemic model with a graph pad in its own window,
# content at global 560,120 and 400 x 250 pixels, a white page with an empty black curve of the
# first stock) under Xvfb, ends the splash, checks that the curve's point at time 3.75 (global
# 750,175 of the frame) is white, clicks Run in the floating palette and waits until the curve
# has been drawn through it, then quits with Ctrl+Q. Exits 77 (skipped) when Xvfb or xdotool is
# not installed.
#   run_graph_smoke.sh QUOREL XWD_CHECK DOCUMENT
set -u
app=$1
check=$2
document=$3

source "$(dirname "$0")/xvfb_session.sh"

cd "$(dirname "$app")"
cp "$document" "$work/graph_run.qrm"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" "$work/graph_run.qrm" >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

point="$((X + 750)) $((Y + 175))"
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the empty graph page" $point ffffff
sleep 0.5
find_run_palette
run_at="$((px + 10)) $((py + 12))" # the Run button's icon

xdotool mousemove --sync $run_at
sleep 0.2
xdotool click 1
xdotool mousemove $((X + 250)) $((Y + 600))
screen_shows "the curve drawn through its point at time 3.75" $point 000000

xdotool key --window "$wid" ctrl+q
sleep 1
kill -0 "$app_pid" 2>/dev/null && xdotool key --window "$wid" Return
sleep 1
kill -0 "$app_pid" 2>/dev/null && xdotool key --window "$wid" Return
expect_clean_exit "Ctrl+Q"
echo "graph smoke test passed"
