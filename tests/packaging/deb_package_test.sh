#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks it from the
# outside, the way a user's machine sees it: its control fields, its files, its
# desktop entry and software-centre metadata, and that the unpacked program
# opens its window, with its icon. Nothing is
# installed: the package is only unpacked into a temporary folder.
#
# Usage: deb_package_test.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build_dir=$1
version=$2
title="视频转换器"

work=$(mktemp -d)
x_display_pid=
trap 'kill $x_display_pid 2>/dev/null || true; rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
}
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- control fields ---------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == video-converter ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', project is $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"

depends=$(field Depends)
echo "Depends: $depends"
# One line per dependency, its alternatives as "a | b", versions left out.
mapfile -t depends_groups < <(tr ',' '\n' <<<"$depends" | sed -E 's/\([^)]*\)//g; s/  +/ /g; s/^ +//; s/ +$//' | grep -v '^$')
# ffmpeg is run, Qt's catalogues are read and its SVG plug-ins loaded, not
# linked, so they are the names that do not come from the binary; Core, Gui and
# Widgets are what a Qt Widgets program links, and uchardet recognises the
# encoding of subtitle text. A font that has Chinese characters may be any of
# three.
# The reader links FFmpeg's libraries, whose packages dpkg-shlibdeps names by
# their sonames' versions.
for needed in ffmpeg qt6-translations-l10n libqt6svg6 libqt6core6 libqt6gui6 libqt6widgets6 \
    libuchardet0 libavformat59 libavcodec59 libavutil57 \
    "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei"; do
    printf '%s\n' "${depends_groups[@]}" | grep -qxF "$needed" || fail "Depends does not name $needed"
done
# The desktop's own file dialog, where Qt has a theme for it.
recommends=$(field Recommends)
echo "Recommends: $recommends"
[[ $recommends == "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme" ]] ||
    fail "Recommends is '$recommends'"
# Computed dependencies must be real run-time packages of this system, never a
# build-time one; of alternatives, one is enough.
for group in "${depends_groups[@]}"; do
    known=no
    for name in ${group//|/ }; do
        [[ $name != *-dev ]] || fail "Depends names the build package $name"
        dpkg-query -W "$name" >/dev/null 2>&1 && known=yes
    done
    [[ $known == yes ]] || fail "Depends names $group, none of which is a known package here"
done

# --- files ------------------------------------------------------------------
expected_files=$(printf '%s\n' \
    ./usr/bin/video-converter \
    ./usr/libexec/video-converter/video-converter-reader \
    ./usr/share/applications/video-converter.desktop \
    ./usr/share/icons/hicolor/scalable/apps/video-converter.svg \
    ./usr/share/metainfo/io.github.videoconverter.VideoConverter.metainfo.xml)
actual_files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
if [[ $actual_files != "$expected_files" ]]; then
    fail "package files differ from the expected list:"
    diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/video-converter
entry=$root/usr/share/applications/video-converter.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/video-converter.svg
metainfo=$root/usr/share/metainfo/io.github.videoconverter.VideoConverter.metainfo.xml

[[ -x $program ]] || fail "$program is not executable"
# The reader, where the program looks for it from its own folder, answers a
# question about a real clip.
reader=$root/usr/libexec/video-converter/video-converter-reader
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=32x32:rate=5:duration=0.4 "$work/clip.mkv"
answer=$(python3 - "$reader" "$work/clip.mkv" <<'PYTHON'
import json, struct, subprocess, sys
reader = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
body = b"source_facts\0" + sys.argv[2].encode() + b"\0{}"
out, _ = reader.communicate(struct.pack("<I", len(body)) + body)
try:
    print(out[:1].decode(), json.loads(out[5:])["streams"][0]["type"])
except (ValueError, LookupError):
    print(out[:1].decode(), out[5:].decode(errors="replace"))
PYTHON
) || true
[[ $answer == 'A video' ]] ||
    fail "the unpacked reader does not answer: ${answer:0:200}"
if [[ -f $entry ]]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
    # The launcher finds the program and the icon by these names.
    grep -qx "Exec=video-converter" "$entry" || fail "entry does not run video-converter"
    grep -qx "Icon=video-converter" "$entry" || fail "entry does not name the installed icon"
    grep -qx "Name=$title" "$entry" || fail "entry is not named $title"
    grep -qx "Categories=AudioVideo;Video;" "$entry" || fail "entry has other categories"
fi
if [[ -f $metainfo ]]; then
    # The installed tree as a whole: the metadata, and the desktop entry its
    # launchable names.
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed metadata"
    release=$(grep -om1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
    [[ $release == "$version" ]] || fail "newest release in the metadata is '$release', project is $version"
fi
if [[ -f $icon ]]; then
    [[ $(file --brief --mime-type "$icon") == image/svg+xml ]] || fail "icon is not an SVG file"
    # ffmpeg's SVG decoder (librsvg) stands in for the desktop's icon loader.
    ffmpeg -nostdin -v error -i "$icon" -f null - || fail "icon does not render"
fi

# --- the unpacked program opens its window ----------------------------------
# Under Xvfb, with the X11 platform as a desktop session would use; the window
# is found by its title.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
source "$(dirname "$0")/../../scripts/x_display.sh"
if start_x_display "$work" 800x600x24; then
    # The unpacked icon is found where an installed one would be.
    (cd "$work" && XDG_DATA_DIRS="$root/usr/share:/usr/share" exec "$program" >program.log 2>&1) &
    pid=$!
    # Until the window shows, the program ends or the display goes; the limit
    # only turns a hang into a failure.
    shown=no
    deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)); do
        if id=$(viewable_window_id "$title"); then
            shown=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        x_display_gone && break
        sleep 0.2
    done
    if [[ $shown == yes ]]; then
        # The icon a window manager shows, given once the window is painted;
        # xprop draws each of its sizes.
        while :; do
            icon_property=$(xprop -id "$id" _NET_WM_ICON 2>&1) || true
            [[ $icon_property =~ Icon\ \([1-9][0-9]*\ x\ [1-9][0-9]*\) ]] && break
            if ((SECONDS >= deadline)) || ! kill -0 "$pid" 2>/dev/null; then
                fail "the window has no icon: ${icon_property:0:200}"
                break
            fi
            sleep 0.2
        done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [[ $shown != yes ]]; then
        if x_display_gone; then
            fail "the unpacked program's display is gone; its output:"
        elif ((SECONDS >= deadline)); then
            fail "the unpacked program showed no window titled $title within 120 s; its output:"
        else
            fail "the unpacked program ended before it showed a window titled $title; its output:"
        fi
        cat "$work/program.log" >&2 || true
    fi
else
    fail "no X display for the unpacked program"
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
