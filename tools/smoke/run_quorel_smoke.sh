#!/usr/bin/env bash
# Smoke test of the program itself: starts quorel under Xvfb on a copy of examples/population.qrm
# marked as a document of the related edition, which opens untitled and changed. It waits for the
# splash, clicks it with xdotool, answers the note about the edition with Return, checks the menu
# bar and the model window on the screen, clicks the stock and sees it selected, opens the
# converter dialog by a double-click and closes it with Escape, renames the converter lifetime to
# span by typing over its name in place, saves with Ctrl+S (the Save dialog
# takes a typed name), checks the file written and quits with Ctrl+Q, which no longer asks,
# expecting status 0.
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

find_frame
echo "frame at $X,$Y size ${WIDTH}x${HEIGHT}"

# The splash: the navy band of its picture, inside the window whose content starts at (10, 30).
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a

# The first click ends the splash; the document opens with a note that it comes from the related
# edition, which Return answers. Then the model window fills the frame below the menu bar: the
# document's name in its title bar, the population diagram drawn in its content (the stock's box),
# the rest of the content white.
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the note about the edition" dark $((X + 640)) $((Y + 320)) $((X + 680)) $((Y + 334)) $((X + 400)) $((Y + 300)) ffffff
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
# and its name opens for editing on its label above (white on black). Selecting is no edit.
screen_shows "the stock unselected" $((X + 315)) $((Y + 175)) ffffff $((X + 337)) $((Y + 190)) ffffff
xdotool mousemove --sync $((X + 326)) $((Y + 181))
sleep 0.2
xdotool click 1
screen_shows "the stock selected after a click" \
    $((X + 315)) $((Y + 175)) 000000 \
    $((X + 337)) $((Y + 190)) 000000 \
    $((X + 302)) $((Y + 156)) 000000 \
    $((X + 350)) $((Y + 153)) 000000
echo "a click selected the stock"

# A double-click on the converter birth_rate (at 166, 101 of the frame) opens its definition
# dialog 4000, whose OK button lies at 506..566, 380..400; Escape closes it again.
ok_area="$((X + 510)) $((Y + 390)) ffffff $((X + 536)) $((Y + 378)) ffffff $((X + 560)) $((Y + 390)) ffffff"
screen_shows "white where the dialog's OK button will be" $ok_area
xdotool mousemove --sync $((X + 166)) $((Y + 101))
sleep 0.2
xdotool click --repeat 2 --delay 80 1
screen_shows "the converter dialog" dark $((X + 500)) $((Y + 374)) $((X + 572)) $((Y + 406))
xdotool key --window "$wid" Escape
screen_shows "the model window after Escape closed the dialog" $ok_area
echo "a double-click opened the converter dialog and Escape closed it"

# The stock is no longer selected: nothing of its name editor stays drawn over its label.
screen_shows "the stock's label without its editor" $((X + 301)) $((Y + 148)) ffffff $((X + 351)) $((Y + 157)) ffffff

# A click on the name of the converter lifetime (centred at 486, 123 of the frame) opens it for
# editing with the whole name selected (white on black); "span" typed over it and Shift+Return
# rename the variable, and the editor, loaded again with the new name, is as narrow as "span".
xdotool mousemove --sync $((X + 486)) $((Y + 123))
sleep 0.2
xdotool click 1
# The pointer leaves the converter at once: resting on a variable opens its value popup, which
# would take the keys typed next.
xdotool mousemove $((X + 700)) $((Y + 600))
screen_shows "the converter's name open for editing" $((X + 503)) $((Y + 123)) 000000 $((X + 469)) $((Y + 123)) 000000
# A busy machine may still be finishing the click: typing waits a moment.
sleep 1
xdotool type --window "$wid" --delay 50 span
xdotool key --window "$wid" shift+Return
screen_shows "the new name on the converter's label" \
    $((X + 503)) $((Y + 123)) ffffff $((X + 469)) $((Y + 123)) ffffff dark $((X + 476)) $((Y + 118)) $((X + 496)) $((Y + 128))
echo "a name typed in place renamed the converter"

# Ctrl+S saves the untitled document through the Save dialog, under the name typed.
xdotool key --window "$wid" ctrl+s
screen_shows "the Save dialog" dark $((X + 625)) $((Y + 376)) $((X + 660)) $((Y + 388)) $((X + 650)) $((Y + 300)) ffffff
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
grep -q span "$work/saved.qrm" || { echo "saved.qrm does not hold the new name span"; exit 1; }
echo "Ctrl+S saved saved.qrm"

# Ctrl+Q quits: the document is saved, so nothing is asked.
xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "smoke test of quorel passed"
