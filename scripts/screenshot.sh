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
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
mkdir -p "$(dirname "$output")"

# A fixed scale and locale, so that the picture does not depend on the host.
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR=1 LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 800x600x24" bash -c '
        program=$1 title=$2 output=$3
        "$program" &
        pid=$!
        trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null" EXIT
        for _ in $(seq 100); do
            id=$(xwininfo -name "$title" 2>/dev/null | awk "/Window id:/ {print \$4}")
            if [[ -n $id ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
                # Mapped is not yet painted: give the first paint a moment.
                sleep 1
                import -window "$id" -strip -define png:compression-level=9 "png:$output"
                exit 0
            fi
            sleep 0.2
        done
        echo "no window titled $title appeared" >&2
        exit 1
    ' screenshot "$PWD/build/release/src/video-converter" "$title" "$output"

echo "saved $(identify -format "%wx%h, %b" "$output") to $output"
