#!/usr/bin/env bash
# The real program on a virtual X display under a desktop's GTK theme (Qt's GTK
# platform theme, GTK_THEME as a GNOME session sets it): with the bar half
# full, its trough and its fill must each stand out from the window around it
# by a contrast ratio of at least 3:1 (WCAG 2's ratio of relative luminances,
# its measure for a control's parts), measured on a screenshot.
# Usage: bar_contrast_test.sh PROGRAM DRIVER GTK_THEME
set -euo pipefail

program=$1
driver=$2
theme=$3
source "$(dirname "$0")/x_test.sh"

mkdir "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
env -u QT_QPA_PLATFORM -u QT_STYLE_OVERRIDE HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LANG=C.UTF-8 QT_QPA_PLATFORMTHEME=gtk3 \
    GTK_THEME="$theme" QT_SCALE_FACTOR=1 LD_PRELOAD="$driver" VC_DRIVER_REPORT="$work/report" \
    "$program" </dev/null >"$work/console" 2>&1 &
program_pid=$!
pids+=("$program_pid")

wait_for "the bar half full" '[[ -s $work/report ]]'
import -window root "$work/screen.png"

# The trough is the colour most of the bar's empty half holds, the fill the
# one most of its full half holds (a frame and rounded ends aside); the window
# is the colour most of a band just above the bar holds.
here=$(dirname "$0")
PYTHONPATH="$here" python3 - "$work/screen.png" $(cat "$work/report") <<'PYTHON' || fail "the bar does not stand out"
import sys

from drawn_colours import contrast, dominant, hex_colour, pixels

screenshot = sys.argv[1]
x, y, width, height = (int(n) for n in sys.argv[2:])

inset = max(3, height // 4)
fill = dominant(pixels(screenshot, x + inset, y + inset, width // 2 - 2 * inset,
                      height - 2 * inset))
trough = dominant(pixels(screenshot, x + width // 2 + inset, y + inset, width // 2 - 2 * inset,
                         height - 2 * inset))
window = dominant(pixels(screenshot, x, y - 8, width, 4))
failed = False
for part, colour in (("trough", trough), ("fill", fill)):
    ratio = contrast(colour, window)
    print(f"{part} {hex_colour(colour)} on the window's {hex_colour(window)}: {ratio:.2f}:1")
    failed = failed or ratio < 3
ratio = contrast(fill, trough)
print(f"fill on trough: {ratio:.2f}:1")
failed = failed or ratio < 3
sys.exit(1 if failed else 0)
PYTHON
echo "PASS: under $theme the bar's trough and fill stand out at least 3:1"
