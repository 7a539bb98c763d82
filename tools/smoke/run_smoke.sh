#!/usr/bin/env bash
# Smoke test of the SDL2 back end: starts the smoke program under Xvfb, clicks its window with
# xdotool and checks the screen. Exits 77 (skipped) only when Xvfb or xdotool is not installed.
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
    grep -q ready "$work/app.log" && break
    kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early"; cat "$work/app.log"; exit 1; }
    sleep 0.1
done
grep -q ready "$work/app.log" || { echo "the program did not show"; cat "$work/app.log"; exit 1; }

wid=$(xdotool search --sync --name "quorel smoke" | head -1)
[ -n "$wid" ] || { echo "no window named quorel smoke"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "frame at $X,$Y size ${WIDTH}x${HEIGHT}"

# The window's content starts at (100, 100) of the frame: click at (150, 150).
xdotool mousemove --sync $((X + 150)) $((Y + 150))
sleep 0.2
xdotool click 1

ok=""
for _ in $(seq 50); do
    if grep -q clicked "$work/app.log" &&
        "$check" "$work/Xvfb_screen0" \
            $((X + 170)) $((Y + 150)) 000000 \
            $((X + 350)) $((Y + 250)) ffffff \
            $((X + 900)) $((Y + 600)) 808080 \
            $((X + 600)) $((Y + 5)) ffffff \
            $((X + 600)) $((Y + 19)) 000000 2>"$work/check.log"; then
        ok=yes
        break
    fi
    sleep 0.1
done
if [ -z "$ok" ]; then
    echo "the screen does not show the click"
    cat "$work/check.log" "$work/app.log"
    exit 1
fi

# Ctrl+Q ends the program through its menu's command key.
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "smoke test passed"
