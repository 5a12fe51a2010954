#!/usr/bin/env bash
# The 详情 list of the real program at scale 2 on a 1280 x 900 screen, under a
# real window manager (openbox), read through AT-SPI (list_reads_whole.py):
# the window with its list open fits the screen, frame and all, and a failed
# file's whole reason is in the accessible text of its row, however narrow
# its column.
# Usage: dbus-run-session -- list_reads_whole_test.sh PROGRAM DRIVER
set -euo pipefail
program=$1
driver=$2
here=$(dirname "$0")
x_screen=1280x900x24
source "$here/x_test.sh"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox managing the display" \
    '[[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]'

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
wait_for "the accessibility bus" \
    'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1'

# One encoder that fails, once told to, with a reason far longer than any
# column the list gives it.
reason="the example filter graph could not place frame 1234 of stream 0:0 anywhere in its queue"
mkdir "$work/bin" "$work/videos"
touch "$work/videos/a.mp4"
cat >"$work/bin/ffmpeg" <<SCRIPT
#!/bin/sh
while [ ! -e "$work/release" ]; do sleep 0.1; done
echo "[error] $reason" >&2
exit 1
SCRIPT
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ffprobe"
chmod +x "$work/bin/ffmpeg" "$work/bin/ffprobe"

env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=2 \
    PATH="$work/bin:$PATH" LD_PRELOAD="$driver" VC_DRIVER_FOLDER="$work/videos" \
    VC_DRIVER_FILES="a.mp4" VC_DRIVER_DETAILS=1 "$program" </dev/null >"$work/console" 2>&1 &
program_pid=$!
pids+=($!)
/usr/bin/python3 "$here/list_reads_whole.py" "$work/release" "$reason" 1280 900 ||
    fail "the list as read through AT-SPI and X"
