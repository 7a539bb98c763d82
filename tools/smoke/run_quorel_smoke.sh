#!/usr/bin/env bash
# Smoke test of the program itself: starts `quorel examples/population.qrm` under Xvfb, waits for
# the splash, clicks it with xdotool, checks the menu bar and the model window on the screen and
# quits with Ctrl+Q, expecting status 0. Exits 77 (skipped) only when Xvfb or xdotool is not installed.
#   run_quorel_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself.
cd "$(dirname "$app")"
"$app" examples/population.qrm >"$work/app.log" 2>&1 &
app_pid=$!

# A window found by its name may still be replaced while the frame comes up: take the first one
# whose geometry can be read.
wid=""
geometry=""
for _ in $(seq 150); do
    wid=$(xdotool search --name "^Quorel 8.0$" 2>/dev/null | head -1)
    if [ -n "$wid" ]; then
        geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null) && break
    fi
    kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early"; cat "$work/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$geometry" ] || { echo "no frame named Quorel 8.0"; cat "$work/app.log"; exit 1; }
eval "$geometry"
echo "frame at $X,$Y size ${WIDTH}x${HEIGHT}"

# Waits until the screen passes the checks (at most 5 s).
screen_shows() {
    local what=$1
    shift
    for _ in $(seq 50); do
        "$check" "$work/Xvfb_screen0" "$@" 2>"$work/check.log" && return 0
        sleep 0.1
    done
    echo "the screen does not show $what"; cat "$work/check.log" "$work/app.log"; exit 1
}

# The splash: the navy band of its picture, inside the window whose content starts at (10, 30).
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a

# The first click ends the splash and the document opens in its model window, which fills the
# frame below the menu bar: the document's name in its title bar, its content white.
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window after the splash" \
    $((X + 600)) $((Y + 5)) ffffff \
    $((X + 600)) $((Y + 19)) 000000 \
    dark $((X + 8)) $((Y + 3)) $((X + 70)) $((Y + 16)) \
    dark $((X + WIDTH / 2 - 50)) $((Y + 24)) $((X + WIDTH / 2 + 50)) $((Y + 34)) \
    $((X + 200)) $((Y + 200)) ffffff \
    $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) ffffff

# Ctrl+Q quits.
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "smoke test of quorel passed"
