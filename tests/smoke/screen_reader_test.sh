#!/usr/bin/env bash
# The real program as a screen reader hears it: on an X display, with the
# accessibility bus of at-spi2-core on a private session bus (run under
# dbus-run-session), read through python3-pyatspi (screen_reader_view.py) mid-
# batch and at the batch's end.
# Usage: dbus-run-session -- screen_reader_test.sh PROGRAM DRIVER
set -euo pipefail
program=$1
driver=$2
here=$(dirname "$0")
source "$here/x_test.sh"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
# The launcher names the accessibility bus once it is up; the limit only turns
# a hang into a failure.
deadline=$((SECONDS + 120))
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "no accessibility bus: $(cat "$work/bus.log")"
    sleep 0.1
done

# One encoder that ends (failing) only once told to.
mkdir "$work/bin" "$work/videos"
touch "$work/videos/a.mp4"
cat >"$work/bin/ffmpeg" <<SCRIPT
#!/bin/sh
while [ ! -e "$work/release" ]; do sleep 0.1; done
exit 1
SCRIPT
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ffprobe"
chmod +x "$work/bin/ffmpeg" "$work/bin/ffprobe"

env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PATH="$work/bin:$PATH" \
    LD_PRELOAD="$driver" VC_DRIVER_FOLDER="$work/videos" VC_DRIVER_FILES="a.mp4" \
    "$program" </dev/null >"$work/console" 2>&1 &
pids+=($!)
/usr/bin/python3 "$here/screen_reader_view.py" "$work/release" || fail "as read through AT-SPI"
