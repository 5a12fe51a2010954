# A private X display, for the tests, the benchmarks and the screenshot.
# Sourced, not run. Xvfb picks a free display number itself and names it once it
# accepts clients; `xvfb-run -a` guesses a number first and can lose it to
# another run started at the same moment (ctest runs several at once).
# shellcheck shell=bash

# start_x_display FOLDER SCREEN: starts Xvfb with one screen of SIZE (such as
# 800x600x24), keeping its number and log in FOLDER, and exports DISPLAY. The
# server's pid is left in x_display_pid for the caller to end.
start_x_display() {
    local folder=$1 screen=$2 _
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
    x_display_pid=$!
    for _ in $(seq 100); do
        [[ -s $folder/display ]] && break
        sleep 0.1
    done
    if [[ ! -s $folder/display ]]; then
        cat "$folder/xvfb.log" >&2
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$folder/display")"
    # Named means ready by Xvfb's word; a client's answer is the proof, and
    # without it the server's log says why.
    for _ in $(seq 100); do
        xwininfo -root >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    cat "$folder/xvfb.log" >&2
    echo "Xvfb named display $DISPLAY but accepts no client" >&2
    return 1
}

# viewable_window_id TITLE: prints the id of the window with that title once it
# is mapped and viewable; prints nothing (and fails) before that.
viewable_window_id() {
    xwininfo -name "$1" 2>/dev/null |
        awk '/Window id:/ {id = $4} /Map State: IsViewable/ {viewable = 1} END {if (viewable) print id; exit !viewable}'
}
