#!/usr/bin/env bash
# The desktop clipboard between two copies of the scrap peer and xclip, under Xvfb. Exits 77
# (skipped) only when Xvfb or xclip is not installed.
set -u
peer=$1

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
command -v xclip >/dev/null 2>&1 || { echo "xclip is not installed: skipped"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
owner_pid=""
cleanup() {
    [ -n "$owner_pid" ] && kill -CONT "$owner_pid" 2>/dev/null && kill "$owner_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; [ -f "$work/owner.log" ] && cat "$work/owner.log"; exit 1; }

# A free display number.
n=$((100 + ($$ + 200) % 400))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X$n" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$n"
unset QUOREL_HEADLESS
# Leaks inside the X and SDL libraries are not the program's.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

# Starts the owner (a copy of the peer, or xclip) in the background and waits until it owns.
start_owner() {
    "$@" >"$work/owner.log" 2>&1 &
    owner_pid=$!
}
# Gives xclip, just started, the time to take the clipboard (asking it, with another xclip, would
# use up its single answer).
wait_for_xclip() {
    sleep 1
    kill -0 "$owner_pid" 2>/dev/null || fail "xclip ended early"
}
stop_owner() {
    kill "$owner_pid" 2>/dev/null
    wait "$owner_pid" 2>/dev/null
    owner_pid=""
}

# --- A puts, B reads ---
start_owner "$peer" put 5
for _ in $(seq 100); do
    grep -q ready "$work/owner.log" && break
    kill -0 "$owner_pid" 2>/dev/null || fail "the putting copy ended early"
    sleep 0.1
done
grep -q ready "$work/owner.log" || fail "the putting copy did not get ready"

"$peer" get 5 || fail "the second copy did not read the three flavours byte for byte"

# --- Other programs read A's clipboard ---
xclip -o -selection clipboard -t TARGETS >"$work/targets" || fail "no TARGETS"
for t in UTF8_STRING "text/plain;charset=utf-8" text/plain image/png image/x-pict application/x-quorel-stream; do
    grep -qx "$t" "$work/targets" || { cat "$work/targets"; fail "TARGETS lacks $t"; }
done
printf 'Gr\xc3\xb6\xc3\x9fe\n2' >"$work/text.expected"
xclip -o -selection clipboard -t text/plain >"$work/text" || fail "no text/plain"
cmp "$work/text" "$work/text.expected" || fail "text/plain is not the text with a line feed"
xclip -o -selection clipboard -t image/png >"$work/picture.png" || fail "no image/png"
"$peer" check-png "$work/picture.png" || fail "image/png is not the picture drawn at its frame"
"$peer" write-stream 5 "$work/stream.expected" || fail "cannot write the stream"
xclip -o -selection clipboard -t application/x-quorel-stream >"$work/stream" || fail "no stream"
cmp "$work/stream" "$work/stream.expected" || fail "the stream read by xclip differs"

# --- An owner that never answers reads as empty, soon ---
kill -STOP "$owner_pid"
"$peer" none || fail "a silent owner did not read as empty within the wait"
kill -CONT "$owner_pid"
stop_owner

# --- Text and a large stream set by xclip ---
start_owner xclip -i -quiet -selection clipboard "$work/text.expected"
wait_for_xclip
got=$("$peer" text)
[ "$got" = "47729aa7650d32" ] || fail "text from xclip read as $got"
stop_owner

head -c 3000001 "$work/stream.expected" >"$work/stream.part"
start_owner xclip -i -quiet -selection clipboard -t application/x-quorel-stream "$work/stream.part"
wait_for_xclip
"$peer" stream-file "$work/stream.part" || fail "the stream set by xclip differs"
stop_owner

echo "desktop clipboard test passed"
