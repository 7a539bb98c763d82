#!/usr/bin/env bash
# Smoke test of the run-control palette: starts quorel under Xvfb on a copy of
# examples/population.qrm, ends the splash, clicks Run in the floating palette with xdotool and
# waits until the run has ended, when the palette shows Pause and Stop dimmed and Run active
# again. Exits 77 (skipped) only when Xvfb or xdotool is not installed.
#   run_palette_smoke.sh QUOREL XWD_CHECK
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

screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window" $((X + 600)) $((Y + 19)) 000000

# In the palette's content the Run button's icon, the bars of Pause's icon and Stop's square (grey
# aaaaaa when dimmed).
find_run_palette
run_at="$((px + 10)) $((py + 12))"
pause_at="$((px + 52)) $((py + 11))"
stop_at="$((px + 104)) $((py + 11))"
screen_shows "the palette, stopped, beside the model window" $pause_at aaaaaa $stop_at aaaaaa
sleep 0.5

# Run: while the model runs Stop is red (the example may run too fast to see it); once it has run to
# its stop time Pause and Stop are dimmed again and Run is active.
xdotool mousemove --sync $run_at
sleep 0.2
xdotool click 1
xdotool mousemove $((X + 700)) $((Y + 600)) # off the palette, whose pixels are checked
seen_running=no
for _ in $(seq 20); do
    if "$check" "$work/Xvfb_screen0" $stop_at dd0806 2>/dev/null; then seen_running=yes; break; fi
    sleep 0.05
done
echo "running state seen: $seen_running"
sleep 0.5
screen_shows "Pause and Stop dimmed and Run active after the run" \
    $pause_at aaaaaa $stop_at aaaaaa $run_at 1fb714
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended during the run"; cat "$work/app.log"; exit 1; }
echo "run palette smoke test passed"
