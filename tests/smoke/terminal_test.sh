#!/usr/bin/env bash
# The real program in a terminal (a tmux pane): after a batch whose encoders
# overlap, the terminal must be back in the modes it had before. The stand-in
# encoder does what ffmpeg does on a terminal: it saves the modes, switches to
# raw mode and restores what it saved on exit; the second one starts while the
# first is raw and ends last, so on its own it would leave the terminal raw.
# Usage: terminal_test.sh PROGRAM DRIVER
set -euo pipefail
program=$1
driver=$2
work=$(mktemp -d)
socket="vc-terminal-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/videos"
touch "$work/videos/a.mp4" "$work/videos/b.mp4"
cat >"$work/bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
for argument; do output=$argument; done
case $output in *b.webm) sleep 0.3 ;; esac
saved=$(stty -g)
stty raw -echo
sleep 0.5
stty "$saved"
printf complete >"$output"
SCRIPT
chmod +x "$work/bin/ffmpeg"

cat >"$work/session.sh" <<SCRIPT
#!/bin/sh
stty -g >"$work/before"
echo \$\$ >"$work/pid"
PATH="$work/bin:\$PATH" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$driver" \
    VC_DRIVER_FOLDER="$work/videos" VC_DRIVER_FILES="a.mp4 b.mp4" \
    exec "$program" >"$work/console" 2>&1
SCRIPT
chmod +x "$work/session.sh"

fail() {
    echo "FAIL: $*" >&2
    cat "$work/console" >&2 || true
    exit 1
}
wait_for() { # condition, in tenths of a second
    for _ in $(seq "$2"); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

tmux -L "$socket" new-session -d -x 120 -y 30 \
    "$work/session.sh; echo \$? >$work/status; stty -g >$work/after; sleep 60"
terminal=$(tmux -L "$socket" display-message -p '#{pane_tty}')
wait_for '[[ -s $work/pid ]]' 100 || fail "the program did not start"

# The batch ends with the completion box open: the modes are back already.
wait_for '[[ $(cat "$work/videos/a.webm" "$work/videos/b.webm" 2>/dev/null) == completecomplete ]]' \
    300 || fail "the batch did not run"
wait_for '[[ $(stty -F "$terminal" -g) == $(cat "$work/before") ]]' 50 ||
    fail "terminal modes not restored after the batch: $(stty -F "$terminal" -g)"

# And they stay so when the program ends.
kill -TERM "$(cat "$work/pid")"
wait_for '[[ -s $work/after ]]' 100 || fail "the program did not end"
[[ $(cat "$work/status") == 143 ]] || fail "exit status $(cat "$work/status"), not 143"
[[ $(cat "$work/after") == $(cat "$work/before") ]] || fail "terminal modes changed at exit"
echo "PASS: terminal modes restored"
