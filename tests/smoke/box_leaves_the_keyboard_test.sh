#!/usr/bin/env bash
# The real program under a real window manager (openbox) on an X display. The
# user has turned to another program (xmessage) while the batch runs; its end
# must not take the keyboard from that program: the box shows, the active
# window stays the other program's, and the converter's window asks for
# attention instead.
# Usage: box_leaves_the_keyboard_test.sh PROGRAM DRIVER
set -euo pipefail
program=$1
driver=$2
source "$(dirname "$0")/x_test.sh"

# The active window as the window manager tells it, in decimal.
active_window() {
    local id
    id=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [[ -n $id ]] && printf '%d\n' "$id"
}
decimal() { printf '%d\n' "$1"; }

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox managing the display" \
    '[[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]'

# An encoder that ends (failing) only once told to, so that the batch's end
# comes while the user is elsewhere.
mkdir "$work/bin" "$work/videos"
touch "$work/videos/a.mp4"
cat >"$work/bin/ffmpeg" <<SCRIPT
#!/bin/sh
touch "$work/started"
while [ ! -e "$work/release" ]; do sleep 0.1; done
exit 1
SCRIPT
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ffprobe"
chmod +x "$work/bin/ffmpeg" "$work/bin/ffprobe"

env -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" LD_PRELOAD="$driver" \
    VC_DRIVER_FOLDER="$work/videos" VC_DRIVER_FILES="a.mp4" \
    "$program" </dev/null >"$work/console" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for "the converter's window" '[[ -n $(viewable_window_id "视频转换器") ]]'
converter=$(viewable_window_id "视频转换器")
wait_for "the encoder started" '[[ -e $work/started ]]'

# The user turns to another program, which the window manager activates.
xmessage -name elsewhere -title elsewhere "typing here" &
pids+=($!)
wait_for "the other program's window" '[[ -n $(viewable_window_id elsewhere) ]]'
elsewhere=$(decimal "$(viewable_window_id elsewhere)")
wait_for "the other program active" '[[ $(active_window) == "$elsewhere" ]]'

touch "$work/release"
wait_for "the box at the batch's end" '[[ -n $(viewable_window_id 完成) ]]'
box=$(viewable_window_id 完成)
# The converter's window asks for attention instead...
wait_for "the converter's window demanding attention" \
    '[[ $(xprop -id "$converter" _NET_WM_STATE) == *_NET_WM_STATE_DEMANDS_ATTENTION* ]]'
# ...the box told the window manager it is not to be focused when mapped, and
# never asked to be afterwards (an asking window's time is the X server's)...
[[ $(xprop -id "$box" _NET_WM_USER_TIME) == *"= 0" ]] ||
    fail "the box asks to be focused: $(xprop -id "$box" _NET_WM_USER_TIME)"
# ...and the keyboard is still where the user is typing.
[[ $(active_window) == "$elsewhere" ]] ||
    fail "the active window is $(active_window), not the other program's ($elsewhere)"
kill -0 "$program_pid" || fail "the program has ended"
echo "the box came without taking the keyboard"
