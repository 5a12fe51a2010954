#!/usr/bin/env bash
# The real program on a virtual X display: the window's size, its colours at a
# few places, and that the Chinese caption was drawn. Keeps the screenshot.
# Usage: screenshot_test.sh PROGRAM SCREENSHOT
set -euo pipefail

program=$1
screenshot=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../../scripts/x_display.sh"
start_x_display "$work" 640x480x24 || fail "Xvfb did not start"
pids+=("$x_display_pid")

"$program" </dev/null &
pid=$!
pids+=($pid)

# Every wait below ends on what it waits for; this limit only turns a hang into
# a failure, and a wait that cannot end any more (the program or the display
# gone) fails at once, saying which.
patience=120
still_worth_waiting() {
    x_display_gone && fail "$1: the display is gone"
    kill -0 $pid 2>/dev/null || fail "$1: the program has ended"
    ((SECONDS < deadline)) || fail "$1 within $patience s"
    sleep 0.1
}

# The colour of one pixel of the screenshot, as RRGGBB.
pixel() { convert "$screenshot" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
# How many pixels of colour $1 lie in the area $2 (WxH+X+Y) of the screenshot.
count() {
    convert "$screenshot" -crop "$2" +repage -fill black +opaque "$1" -fill white -opaque "$1" \
        -format '%[fx:round(mean*w*h)]' info:
}
# How many pixels lighter than $1 per cent grey lie in the area $2.
count_light() {
    convert "$screenshot" -crop "$2" +repage -colorspace Gray -threshold "$1%" \
        -format '%[fx:round(mean*w*h)]' info:
}

deadline=$((SECONDS + patience))
geometry=""
while [[ -z $(viewable_window_id "视频转换器") ]]; do
    still_worth_waiting "no window titled 视频转换器"
done
geometry=$(xwininfo -name "视频转换器" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {if (w) print w, h, x, y}')
read -r width height left top <<<"$geometry"
[[ "$width x $height" == "400 x 200" ]] || fail "window is $width x $height, not 400 x 200"

# Wait until the window has been drawn.
deadline=$((SECONDS + patience))
until import -window root "$screenshot" && [[ $(pixel $((left + 2)) $((top + 2))) == 2D2D2D ]]; do
    still_worth_waiting "the window's background was not drawn"
done

window="400x200+$left+$top"
[[ $(pixel $((left + 2)) $((top + 2))) == 2D2D2D ]] || fail "background is not #2d2d2d"
[[ $(pixel $((left + 398)) $((top + 198))) == 2D2D2D ]] || fail "bottom corner is not #2d2d2d"
# Two flat buttons of roughly 70 x 25 pixels each.
buttons=$(count '#3c3c3c' "$window")
((buttons > 1500)) || fail "only $buttons pixels of the buttons' #3c3c3c"
# The caption stands in the top 40 pixels; unrendered text would leave them blank.
caption=$(count_light 50 "400x40+$left+$top")
((caption > 100)) || fail "caption not drawn: $caption light pixels"
# The bar's trough is lighter than the window, over its 300 pixels (its
# contrast is measured by the bar contrast test).
bar_pixels=$(count_light 40 "300x80+$((left + 50))+$((top + 60))")
((bar_pixels > 300 * 8)) || fail "no light progress bar: $bar_pixels light pixels"

# A quit signal ends the idle program at once, with 128 + its number.
kill -TERM $pid
status=0
wait $pid || status=$?
((status == 143)) || fail "exit status $status after SIGTERM, not 143"
echo "PASS: window $width x $height, $buttons button pixels, $caption caption pixels"
