#!/usr/bin/env bash
# Smoke test of printing: starts `quorel examples/epidemic.qrm` under Xvfb, ends the splash, chooses
# File > Print with Ctrl+P, confirms the job dialog with Return, names the PDF file in the save
# dialog and checks with pdfinfo that the file holds the drawing's pages (the count the shell's
# printing tests hold for this example), then quits with Ctrl+Q. Exits 77 (skipped) when Xvfb,
# xdotool or pdfinfo is not installed.
#   run_print_smoke.sh QUOREL XWD_CHECK EXPECTED_PAGES
set -u
app=$1
check=$2
pages=$3

command -v pdfinfo >/dev/null 2>&1 || { echo "pdfinfo is not installed: skipped"; exit 77; }
source "$(dirname "$0")/xvfb_session.sh"

# The program finds its resource file and examples beside itself; the PDF goes where the save
# dialog opens.
cd "$(dirname "$app")"
pdf_name="smoke-print-$$.pdf"
"$app" examples/epidemic.qrm >"$work/app.log" 2>&1 &
app_pid=$!

find_frame

# The splash, then the first click ends it and the model window comes up.
screen_shows "the splash" $((X + 20)) $((Y + 40)) 1c3a6a
xdotool mousemove --sync $((X + 250)) $((Y + 200))
sleep 0.2
xdotool click 1
screen_shows "the model window" $((X + 600)) $((Y + 19)) 000000 \
    dark $((X + WIDTH / 2 - 50)) $((Y + 24)) $((X + WIDTH / 2 + 50)) $((Y + 34))
sleep 0.5

# File > Print: the job dialog (Return prints), then the file's name (Return saves).
xdotool key --window "$wid" ctrl+p
screen_shows "the print job dialog" dark $((X + 432)) $((Y + 280)) $((X + 458)) $((Y + 292)) $((X + 450)) $((Y + 230)) ffffff
xdotool key --window "$wid" Return
screen_shows "the dialog for the file's name" dark $((X + 625)) $((Y + 376)) $((X + 660)) $((Y + 388)) $((X + 650)) $((Y + 300)) ffffff
xdotool type --window "$wid" --delay 20 "$pdf_name"
xdotool key --window "$wid" Return

found=""
for _ in $(seq 300); do
    for f in "$PWD/$pdf_name" "$PWD/examples/$pdf_name" "$HOME/$pdf_name"; do
        [ -s "$f" ] && { found=$f; break 2; }
    done
    sleep 0.1
done
[ -n "$found" ] || { echo "no PDF file was written"; cat "$work/app.log"; exit 1; }
sleep 0.3
got=$(pdfinfo "$found" 2>/dev/null | sed -n 's/^Pages: *//p')
rm -f "$found"
[ "$got" = "$pages" ] || { echo "the PDF holds '$got' pages, not $pages"; exit 1; }

xdotool key --window "$wid" ctrl+q
expect_clean_exit "Ctrl+Q"
echo "print smoke test passed: $got page(s)"
