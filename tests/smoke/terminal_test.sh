#!/usr/bin/env bash
# The real program in a terminal (a tmux pane) whose encoders do what ffmpeg
# does to a terminal on its standard input: switch it to raw mode without echo
# and put back, on exit, the modes it found at its own start.
#
#   foreground  The program in the foreground with the terminal as its standard
#               input, two encoders overlapping (the second starts while the
#               first has the terminal raw, and ends last). Echo and line
#               editing must still be on after the batch and after the program.
#   background  `video-converter &` in an interactive shell. A background
#               process that changes the terminal's modes is stopped by
#               SIGTTOU: the program must never be stopped, and must finish its
#               batch and exit.
#
# Usage: terminal_test.sh PROGRAM DRIVER foreground|background
set -euo pipefail
program=$1
driver=$2
scenario=$3
work=$(mktemp -d)
socket="vc-terminal-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/videos"
touch "$work/videos/a.mp4" "$work/videos/b.mp4"
# Errors of stty are ignored, as ffmpeg ignores them when its input is no
# terminal.
cat >"$work/bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
for argument; do output=$argument; done
case $output in *b.webm) sleep 0.3 ;; esac
saved=$(stty -g 2>/dev/null)
stty raw -echo 2>/dev/null
sleep 0.5
[ -n "$saved" ] && stty "$saved" 2>/dev/null
printf complete >"$output"
SCRIPT
# Cannot read the sources: the plain vector, without ffprobe's start-up.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ffprobe"
chmod +x "$work/bin/ffmpeg" "$work/bin/ffprobe"

# The program's environment: the stand-in first on PATH, the driver preloaded.
environment="PATH='$work/bin':\$PATH QT_QPA_PLATFORM=offscreen LD_PRELOAD='$driver' \
VC_DRIVER_FOLDER='$work/videos' VC_DRIVER_FILES='a.mp4 b.mp4'"

fail() {
    echo "FAIL: $*" >&2
    cat "$work/console" >&2 || true
    tmux -L "$socket" capture-pane -p >&2 || true
    exit 1
}
# Waits until the condition holds. The limit only turns a hang into a failure:
# what is awaited comes long before it on any machine, however busy.
patience=120
wait_for() { # condition
    local deadline=$((SECONDS + patience))
    until eval "$1"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
batch_done() {
    [[ $(cat "$work/videos/a.webm" "$work/videos/b.webm" 2>/dev/null) == completecomplete ]]
}
# Echo and canonical input (line editing) on, as a shell's user needs them.
usable() { # stty -a output
    [[ " $1 " =~ [[:space:]]echo[[:space:]] && " $1 " =~ [[:space:]]icanon[[:space:]] ]]
}

case $scenario in
foreground)
    cat >"$work/session.sh" <<SCRIPT
#!/bin/sh
stty -g >"$work/before"
echo \$\$ >"$work/pid"
$environment exec "$program" >"$work/console" 2>&1
SCRIPT
    chmod +x "$work/session.sh"
    tmux -L "$socket" new-session -d -x 120 -y 30 \
        "$work/session.sh; echo \$? >$work/status; stty -a >$work/after; sleep 60"
    terminal=$(tmux -L "$socket" display-message -p '#{pane_tty}')
    wait_for '[[ -s $work/pid ]]' || fail "the program did not start"

    # The batch ends with the completion box open.
    wait_for batch_done || fail "the batch did not run"
    modes=$(stty -F "$terminal" -a)
    usable "$modes" || fail "echo or line editing off after the batch: $modes"

    # And they stay so when the program ends.
    kill -TERM "$(cat "$work/pid")"
    wait_for '[[ -s $work/after ]]' || fail "the program did not end"
    [[ $(cat "$work/status") == 143 ]] || fail "exit status $(cat "$work/status"), not 143"
    usable "$(cat "$work/after")" || fail "echo or line editing off at exit: $(cat "$work/after")"
    echo "PASS: the terminal keeps echo and line editing"
    ;;
background)
    tmux -L "$socket" new-session -d -x 120 -y 30 "env -i HOME='$work' HISTFILE=/dev/null TERM=xterm PATH='$PATH' \
        bash --norc --noprofile -i"
    # The driver closes the window once the batch has started, so the program
    # ends with the batch.
    tmux -L "$socket" send-keys \
        "VC_DRIVER_CLOSE=1 $environment '$program' >'$work/console' 2>&1 & echo \$! >'$work/pid'; wait \$!; echo \$? >'$work/status'" \
        Enter
    wait_for '[[ -s $work/pid ]]' || fail "the program did not start"
    pid=$(cat "$work/pid")
    # Watched until it ends: a stopped program stays stopped, so the watch ends
    # either way.
    states=""
    deadline=$((SECONDS + patience))
    while ((SECONDS < deadline)); do
        state=$(sed 's/.*) \(.\).*/\1/' "/proc/$pid/stat" 2>/dev/null) || break
        states+=$state
        [[ $state == T ]] && break
        sleep 0.05
    done
    [[ $states != *T* ]] || fail "the program was stopped (states: $states)"
    [[ ! -e /proc/$pid ]] || fail "the program did not end (states: $states)"
    batch_done || fail "the batch did not run"
    wait_for '[[ -s $work/status ]]' || fail "the shell did not see the program end"
    [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status"), not 0"
    ! tmux -L "$socket" capture-pane -p | grep -q Stopped || fail "the shell reported a stop"
    echo "PASS: the program runs its batch in the background and ends"
    ;;
*)
    echo "usage: $0 PROGRAM DRIVER foreground|background" >&2
    exit 2
    ;;
esac
