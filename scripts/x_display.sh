# A private X display, for the tests, the benchmarks and the screenshot.
# Sourced, not run. Xvfb picks a free display number itself and names it once it
# accepts clients; `xvfb-run -a` guesses a number first and can lose it to
# another run started at the same moment (ctest runs several at once).
# shellcheck shell=bash

# The display is the caller's from start to end: without -noreset, Xvfb resets
# itself whenever its last client leaves (the first is the check below), and a
# client that connects meanwhile is refused; a client kept connected for the
# display's whole life makes sure it never has none. A display that is gone is
# named as such, with the server's own log (x_display_gone).

# start_x_display FOLDER SCREEN: starts Xvfb with one screen of SIZE (such as
# 800x600x24), keeping its number and log in FOLDER, and exports DISPLAY. The
# server's pid is left in x_display_pid for the caller to end; the client that
# keeps it company ends with it.
start_x_display() {
    local folder=$1 screen=$2 number=
    x_display_log=$folder/xvfb.log
    # Xvfb writes the number into the pipe once it listens, and closes the pipe
    # if it dies before that: the read ends on either event. The limit only
    # turns a hang into a failure.
    rm -f "$folder/displayfd"
    mkfifo "$folder/displayfd"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$folder/displayfd" 2>"$x_display_log" &
    x_display_pid=$!
    read -r -t 120 number <"$folder/displayfd" || true
    if [[ -z $number ]]; then
        x_display_gone || echo "Xvfb (pid $x_display_pid) named no display in 120 s: $(cat "$x_display_log")" >&2
        return 1
    fi
    echo "$number" >"$folder/display"
    export DISPLAY=":$number"
    # A client that stays connected until the server ends, and the proof that
    # the display takes clients: its first answer.
    xprop -root -spy >"$folder/keeper.log" 2>&1 &
    x_display_keeper_pid=$!
    if ! xwininfo -root >/dev/null 2>"$folder/xwininfo.log"; then
        x_display_gone ||
            echo "Xvfb (pid $x_display_pid) named display $DISPLAY but accepts no client: $(cat "$folder/xwininfo.log")" >&2
        return 1
    fi
    return 0
}

# x_display_gone: when the server started above has died, says so on standard
# error with its log and succeeds; fails, silently, while it runs.
x_display_gone() {
    [[ -n ${x_display_pid:-} ]] || return 1
    # A zombie is a dead server too.
    local state
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$x_display_pid/stat" 2>/dev/null) || state=
    [[ -z $state || $state == Z ]] || return 1
    echo "the X server (pid $x_display_pid) died: $(cat "$x_display_log" 2>/dev/null)" >&2
    return 0
}

# viewable_window_id TITLE: prints the id of the window with that title once it
# is mapped and viewable; prints nothing (and fails) before that.
viewable_window_id() {
    xwininfo -name "$1" 2>/dev/null |
        awk '/Window id:/ {id = $4} /Map State: IsViewable/ {viewable = 1} END {if (viewable) print id; exit !viewable}'
}
