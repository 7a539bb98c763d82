#!/usr/bin/env bash
# Smoke test of the program itself: starts quorel under Xvfb on a copy of examples/population.qrm
# marked as a document of the related edition, which opens untitled and changed. It waits for the
# splash, clicks it with xdotool, answers the note about the edition with Return, checks the menu
# bar and the model window on the screen, clicks the stock and sees it selected, saves with Ctrl+S
# (the Save dialog takes a typed name), checks the file written and quits with Ctrl+Q, which no
# longer asks, expecting status 0.
# Exits 77 (skipped) only when Xvfb or xdotool is not installed.
#   run_quorel_smoke.sh QUOREL XWD_CHECK
set -u
app=$1
check=$2

source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file beside itself; it works in $work, where the Save dialog
# opens, and keeps its settings there.
app=$(cd "$(dirname "$app")" && pwd)/$(basename "$app")
cp "$(dirname "$app")/examples/population.qrm" "$work/related.qrm"
printf 'qrlm' | dd of="$work/related.qrm" bs=1 seek=16 conv=notrunc status=none
cd "$work"
HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" related.qrm >"$work/app.log" 2>&1 &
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

# The first click ends the splash; the document opens with a note that it comes from the related
# edition, which Return answers. Then the model window fills the frame below the menu bar: the
# document's name in its title bar, the population diagram drawn in its content (the stock's box),
# the rest of the content white.
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
sleep 1
xdotool key --window "$wid" Return
screen_shows "the model window after the splash" \
    $((X + 600)) $((Y + 5)) ffffff \
    $((X + 600)) $((Y + 19)) 000000 \
    dark $((X + 8)) $((Y + 3)) $((X + 70)) $((Y + 16)) \
    dark $((X + WIDTH / 2 - 50)) $((Y + 24)) $((X + WIDTH / 2 + 50)) $((Y + 34)) \
    dark $((X + 300)) $((Y + 160)) $((X + 355)) $((Y + 205)) \
    $((X + 200)) $((Y + 500)) ffffff \
    $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) ffffff

# A click on the stock Population selects it: its box shows its selected look (black inside)
# and its name opens for editing on its label below (white on black). Selecting is no edit.
screen_shows "the stock unselected" $((X + 252)) $((Y + 192)) ffffff $((X + 241)) $((Y + 205)) ffffff
xdotool mousemove --sync $((X + 278)) $((Y + 180))
sleep 0.2
xdotool click 1
screen_shows "the stock selected after a click" \
    $((X + 252)) $((Y + 192)) 000000 \
    $((X + 241)) $((Y + 205)) 000000 \
    $((X + 290)) $((Y + 213)) 000000
echo "a click selected the stock"

# Ctrl+S saves the untitled document through the Save dialog, under the name typed.
xdotool key --window "$wid" ctrl+s
sleep 1
xdotool key --window "$wid" ctrl+a BackSpace
xdotool type --window "$wid" --delay 50 saved
xdotool key --window "$wid" Return
for _ in $(seq 50); do
    [ -s "$work/saved.qrm" ] && break
    sleep 0.1
done
[ -s "$work/saved.qrm" ] || { echo "Ctrl+S saved no saved.qrm"; ls -la "$work"; cat "$work/app.log"; exit 1; }
brand=$(dd if="$work/saved.qrm" bs=1 skip=16 count=4 status=none)
[ "$brand" = "VKM2" ] || { echo "saved.qrm is of type '$brand', not this program's own"; exit 1; }
leftovers=$(ls "$work" | grep -v -e '^saved\.qrm$' -e '^related\.qrm$' -e '^Xvfb_screen0$' -e '\.log$' -e '^config$' -e '^\.' || true)
[ -z "$leftovers" ] || { echo "the save left files behind: $leftovers"; exit 1; }
echo "Ctrl+S saved saved.qrm"

# Ctrl+Q quits: the document is saved, so nothing is asked.
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "smoke test of quorel passed"
