# What the shell tests of the real program on an X display share. Sourced, not
# run, after the test's arguments are read: it makes the test's folder ($work,
# removed at the end with every process in $pids), starts a private X display,
# and offers fail and wait_for. The program's output, kept in $work/console,
# is shown on a failure.
# shellcheck shell=bash
work=$(mktemp -d)
pids=()
x_display_pid=
program_pid=
trap 'kill "${pids[@]}" $x_display_pid 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    cat "$work/console" >&2 2>/dev/null || true
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_display.sh"
start_x_display "$work" "${x_screen:-1024x768x24}" || fail "Xvfb did not start"

# wait_for WHAT CONDITION: every wait ends on what it waits for; the limit only
# turns a hang into a failure, and a wait that cannot end any more (the display
# gone, or the program, once its pid is in program_pid) fails at once, saying
# why.
patience=120
wait_for() {
    local deadline=$((SECONDS + patience))
    until eval "$2"; do
        x_display_gone && fail "$1: the display is gone"
        [[ -z $program_pid ]] || kill -0 "$program_pid" 2>/dev/null || fail "$1: the program has ended"
        ((SECONDS < deadline)) || fail "$1 within $patience s"
        sleep 0.1
    done
}
