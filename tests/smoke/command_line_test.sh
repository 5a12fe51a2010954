#!/usr/bin/env bash
# The real program started on files from a shell: which become the selection
# (the caption the window opens with), which are named on standard error and
# left out, what is converted, and the options that answer without a window.
# The preloaded driver starts the batch and closes the window, so each run ends
# with its batch.
# Usage: command_line_test.sh PROGRAM DRIVER VERSION
set -euo pipefail
program=$1
driver=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/videos/sub"
cat >"$work/bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
for argument; do output=$argument; done
printf complete >"$output"
SCRIPT
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ffprobe"
chmod +x "$work/bin/ffmpeg" "$work/bin/ffprobe"
not_utf8=$'\xff'
touch "$work/videos/a.mp4" "$work/videos/b c.mov" "$work/videos/$not_utf8.mkv"

failures=0
fail() {
    echo "FAIL [$case_name]: $*" >&2
    echo "--- stdout:" >&2
    cat "$work/out" >&2
    echo "--- stderr:" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
}

# run NAME [ARGUMENT...]: the program in the videos folder with the window
# drawn off screen and played by the driver.
run() {
    case_name=$1
    shift
    rm -f "$work/caption" "$work"/videos/*.webm
    status=0
    (cd "$work/videos" && PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$driver" \
        VC_DRIVER_CLOSE=1 VC_DRIVER_CAPTION="$work/caption" \
        timeout 60 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null) || status=$?
}
# run_bare NAME [ARGUMENT...]: as from a terminal with no display at all.
run_bare() {
    case_name=$1
    shift
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 60 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}
expect_status() { [[ $status == "$1" ]] || fail "exit status $status, not $1"; }
expect_caption() { [[ $(cat "$work/caption" 2>/dev/null) == "$1" ]] || fail "caption '$(cat "$work/caption" 2>/dev/null)', not '$1'"; }
expect_results() {
    local expected actual
    expected=$(printf '%s\n' "$@" | sort)
    actual=$(cd "$work/videos" && find . -maxdepth 1 -name '*.webm' -printf '%f\n' | sort)
    [[ $actual == "$expected" ]] || fail "results: $(echo $actual), not $(echo $expected)"
    for result in "$@"; do
        [[ -z $result || $(cat "$work/videos/$result") == complete ]] || fail "$result is not whole"
    done
}
expect_in() { grep -qF -- "$2" "$work/$1" || fail "$1 lacks: $2"; }

run "files, relative, in the order given" "b c.mov" ./a.mp4
expect_status 0
expect_caption "已选择 2 个文件"
expect_results "a.webm" "b c.webm"
expect_in out "Completed: $work/videos/b c.webm"

run "a missing file and a folder are left out; a name that is not UTF-8 is kept" \
    missing.mp4 sub "$work/videos/$not_utf8.mkv"
expect_status 0
expect_caption "已选择 1 个文件"
expect_results "$not_utf8.webm"
expect_in err "left out: missing.mp4"
expect_in err "not a file, left out: sub"

run "no files: the window opens as always"
expect_status 0
expect_caption "选择视频文件进行转换"
expect_results

run_bare "--help, without a display" --help
expect_status 0
expect_in out "--version"
expect_in out "FILE"

run_bare "--version, without a display" --version
expect_status 0
[[ $(cat "$work/out") == "video-converter $version" ]] || fail "version: $(cat "$work/out")"

run "an unknown option" --frobnicate a.mp4
expect_status 2
expect_in err "frobnicate"
expect_results

((failures == 0)) || exit 1
echo "PASS: the command line"
