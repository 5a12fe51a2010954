#!/usr/bin/env bash
# Takes the README's screenshot: the program's window in the middle of a batch,
# on a virtual X server, saved as a small PNG (docs/screenshot.png unless a
# path is given). The tests' batch driver, preloaded, chooses three clips made
# here with ffmpeg and starts them, as a user would; the picture is taken once
# the first is done and the caption has had time to tell how far the batch is,
# and the program is then stopped. There is no window manager under Xvfb, so
# the picture shows the window's contents without a title bar.
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/screenshot.png}")
title="视频转换器"

source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The ci build: the batch driver is a test target, which the release build leaves out.
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target video-converter vc_batch_driver

work=$(mktemp -d)
x_display_pid=
program_pid=
trap 'kill $program_pid $x_display_pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
mkdir -p "$(dirname "$output")"

# A short clip that is soon done, and two that keep the batch busy.
mkdir "$work/videos"
for clip in a:1 b:120 c:120; do
    ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=640x360:rate=25:duration=${clip#*:}" \
        -c:v libx264 -preset ultrafast "$work/videos/${clip%%:*}.mp4"
done

source scripts/x_display.sh
start_x_display "$work" 800x600x24
# A fixed scale and locale, so that the picture does not depend on the host.
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR=1 LANG=C.UTF-8 \
    LD_PRELOAD="$PWD/build/ci/tests/smoke/libvc_batch_driver.so" \
    VC_DRIVER_FOLDER="$work/videos" VC_DRIVER_FILES="a.mp4 b.mp4 c.mp4" \
    build/ci/src/video-converter >"$work/console.log" 2>&1 &
program_pid=$!
started=$SECONDS
id=
for _ in $(seq 100); do
    id=$(viewable_window_id "$title") && break
    sleep 0.2
done
[[ -n $id ]] || { echo "no window titled $title appeared" >&2; exit 1; }
# The first file done, and the time left shown (it waits for the batch's first
# seconds); the caption changes at most once a second.
for _ in $(seq 600); do
    [[ -f $work/videos/a.webm ]] && ((SECONDS - started >= 8)) && break
    sleep 0.2
done
[[ -f $work/videos/a.webm ]] || { cat "$work/console.log" >&2; echo "the batch did not get going" >&2; exit 1; }
sleep 2
import -window "$id" -strip -define png:compression-level=9 "png:$output"

echo "saved $(identify -format "%wx%h, %b" "$output") to $output"
