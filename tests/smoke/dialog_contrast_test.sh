#!/usr/bin/env bash
# The real program's file dialog on a virtual X display, with two rows selected:
# measured on a screenshot, the selected rows must stand out from the rows
# around them, and their text from their background, each by a contrast ratio
# of at least 3:1 (WCAG 2's ratio of relative luminances). Keeps the screenshot.
# Usage: dialog_contrast_test.sh PROGRAM DRIVER SCREENSHOT
set -euo pipefail

program=$1
driver=$2
screenshot=$3
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../../scripts/x_display.sh"
start_x_display "$work" 1024x768x24 || fail "Xvfb did not start"
pids+=("$x_display_pid")

mkdir "$work/videos" "$work/runtime"
chmod 700 "$work/runtime"
for name in a b c d e f; do
    : >"$work/videos/$name.mp4"
done

# The driver clicks c.mp4 and d.mp4, so that a row that is not selected lies
# above and below them.
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR=1 LANG=C.UTF-8 \
    LD_PRELOAD="$driver" VC_DRIVER_FOLDER="$work/videos" VC_DRIVER_SELECT="c.mp4 d.mp4" \
    VC_DRIVER_REPORT="$work/list" "$program" </dev/null >"$work/program.log" 2>&1 &
pids+=($!)
# The limits below only turn a hang into a failure.
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
    [[ -s $work/list ]] && break
    x_display_gone && fail "the display is gone"
    sleep 0.2
done
[[ -s $work/list ]] || { cat "$work/program.log" >&2; fail "the dialog showed no selection"; }

# Measures the rows on the screenshot; prints the ratios and fails below 3:1.
# Each row's background is the colour that most of it holds; the rows whose
# background is not the list's are the selected ones. The text's colour is the
# one of its pixels that differs most from the background it stands on (the
# middle of a stroke, not an edge that antialiasing blends). Exits with 2 while
# no row stands apart: the selection is not drawn yet.
measure() {
    # shellcheck disable=SC2046
    PYTHONPATH="$(dirname "$0")" python3 - "$screenshot" $(cat "$work/list") <<'EOF'
import collections
import sys

from drawn_colours import contrast, dominant, hex_colour, pixels

screenshot = sys.argv[1]
left, top, width, row_height, row_count, text_left = (int(n) for n in sys.argv[2:])

rows = [pixels(screenshot, left, top + i * row_height, width, row_height) for i in range(row_count)]
backgrounds = [dominant(row) for row in rows]
list_colour = collections.Counter(backgrounds).most_common(1)[0][0]
selected = [i for i, colour in enumerate(backgrounds) if colour != list_colour]
if not selected:
    print(f"no row stands apart from the list's {hex_colour(list_colour)}")
    sys.exit(2)

failures = []
for i in selected:
    background = backgrounds[i]
    text = pixels(screenshot, left + text_left, top + i * row_height, width - text_left, row_height)
    ink = max(text, key=lambda p: contrast(p, background))
    ratio = contrast(ink, background)
    print(f"selected row {i}: text {hex_colour(ink)} on {hex_colour(background)}: {ratio:.2f}:1")
    if ratio < 3:
        failures.append(f"row {i}'s text contrasts {ratio:.2f}:1 with its background")
    for j in (i - 1, i + 1):
        if 0 <= j < row_count and j not in selected:
            ratio = contrast(background, backgrounds[j])
            print(f"selected row {i} against row {j} ({hex_colour(backgrounds[j])}): {ratio:.2f}:1")
            if ratio < 3:
                failures.append(f"row {i} contrasts {ratio:.2f}:1 with row {j}")
if len(selected) != 2:
    failures.append(f"{len(selected)} rows stand apart, not the 2 selected")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
EOF
}

status=2
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
    x_display_gone && fail "the display is gone"
    import -window root "$screenshot"
    status=0
    measure >"$work/measured" 2>&1 || status=$?
    ((status != 2)) && break
    sleep 0.2
done
cat "$work/measured"
((status == 0)) || fail "the selected rows do not stand out enough (see above)"
echo "PASS: the selected rows and their text contrast at least 3:1"
