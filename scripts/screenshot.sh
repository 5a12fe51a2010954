#!/usr/bin/env bash
# Takes the README's screenshot: the program's window as it opens, on a virtual
# X server, saved as a small PNG (docs/screenshot.png unless a path is given).
# There is no window manager under Xvfb, so the picture shows the window's
# contents without a title bar.
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/screenshot.png}")
title="视频转换器"

source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" xvfb xauth x11-utils imagemagick
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target video-converter

work=$(mktemp -d)
x_display_pid=
program_pid=
trap 'kill $program_pid $x_display_pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
mkdir -p "$(dirname "$output")"

source scripts/x_display.sh
start_x_display "$work" 800x600x24
# A fixed scale and locale, so that the picture does not depend on the host.
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR=1 LANG=C.UTF-8 \
    build/release/src/video-converter &
program_pid=$!
id=
for _ in $(seq 100); do
    id=$(viewable_window_id "$title") && break
    sleep 0.2
done
[[ -n $id ]] || { echo "no window titled $title appeared" >&2; exit 1; }
# Mapped is not yet painted: give the first paint a moment.
sleep 1
import -window "$id" -strip -define png:compression-level=9 "png:$output"

echo "saved $(identify -format "%wx%h, %b" "$output") to $output"
