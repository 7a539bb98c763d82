# Shared by the smoke tests: starts Xvfb on a free display with its screen dumped into $work
# (Xvfb_screen0), exports DISPLAY, gives the program a folder and a runtime folder of its own in
# $work, and cleans up on exit. Exits 77 (skipped) only when Xvfb or xdotool is not installed.
# The sourcing script sets app before it sources this file, app_pid when it starts the program,
# and check to the screen checker before it calls screen_shows.
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
n=$((100 + $$ % 400))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -fbdir "$work" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# The server is up once it answers, not when its socket appears: a program that starts too early
# finds no display and runs headless.
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
if ! DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$n"
unset QUOREL_HEADLESS
# The program's runtime folder (its link sockets) goes with the session's folder.
export XDG_RUNTIME_DIR="$work/.run"
mkdir -p "$XDG_RUNTIME_DIR"
# The program (app, set before this file is sourced) runs from a folder of the session's own, with
# its resource file and examples beside it, so that the settings file it keeps beside itself goes
# with the session and no run sees another's.
if [ -n "${app:-}" ]; then
    from=$(cd "$(dirname "$app")" && pwd)
    own="$work/.program"
    mkdir -p "$own"
    for f in "$(basename "$app")" VAVIDED.RSR; do
        [ -e "$from/$f" ] && { ln "$from/$f" "$own/$f" 2>/dev/null || cp "$from/$f" "$own/$f"; }
    done
    [ -d "$from/examples" ] && cp -r "$from/examples" "$own/examples"
    app="$own/$(basename "$app")"
fi
# Leaks inside the X and SDL libraries are not the program's.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

# Waits until the program ends (at most 5 s), then checks that it ended with status 0.
expect_clean_exit() {
    for _ in $(seq 50); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        echo "$1 did not end the program"; cat "$work/app.log"; exit 1
    fi
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { echo "the program ended with $status"; cat "$work/app.log"; exit 1; }
}

# Waits for the program's frame window and sets wid, X, Y, WIDTH and HEIGHT. A window found by
# its name may still be replaced while the frame comes up: the first one whose geometry can be
# read is taken.
find_frame() {
    wid=""
    local geometry=""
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
}

# Waits until the screen passes the checks: screen_shows WHAT CHECK...; at most screen_wait tenths
# of a second (30 s unless the script sets it: a run and a busy machine take time).
screen_wait=300
screen_shows() {
    local what=$1
    shift
    for _ in $(seq "$screen_wait"); do
        "$check" "$work/Xvfb_screen0" "$@" 2>"$work/check.log" && return 0
        sleep 0.1
    done
    echo "the screen does not show $what"; cat "$work/check.log" "$work/app.log"; exit 1
}

# Finds the run-control palette, which stands where it hides the least of the diagram, by the green
# of its Run icon (the icon's first pixel lies 9 right of and 8 below the content's top-left
# corner), and sets px and py to that corner (global).
find_run_palette() {
    local green=""
    for _ in $(seq 50); do
        green=$("$check" "$work/Xvfb_screen0" find 1fb714 "$X" "$Y" $((X + WIDTH - 1)) $((Y + HEIGHT - 1)) 2>/dev/null) && break
        sleep 0.1
    done
    [ -n "$green" ] || { echo "no run-control palette on the screen"; cat "$work/app.log"; exit 1; }
    local gx gy
    read -r gx gy <<<"$green"
    px=$((gx - 9))
    py=$((gy - 8))
}
