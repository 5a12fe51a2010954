#!/usr/bin/env bash
# Lists every include that crosses from one room of the engine (src/convert/*/)
# into another, and fails on any that points up or sideways. A room may include
# only rooms below it:
#   batch > job > plan > probe > process > io, and job > publish > io;
#   text, what a person reads, lies below them all.
# The window's side (src/app) may include any room of the engine; no room of
# the engine may include it. Its own rooms point one way too:
#   window > desktop, batch > texts;
# desktop and batch know nothing of each other, and batch holds no widget:
# the batch's life is decided there and only carried out by the window.
# The reader (src/reader) is a program of its own on FFmpeg's libraries: it
# includes nothing of the engine's or the window's, and no Qt; of it, the
# engine includes only the protocol they share.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below=(
    [text]=""
    [io]="text"
    [process]="io text"
    [publish]="io text"
    [probe]="process io text"
    [plan]="probe process io text"
    [job]="plan probe publish process io text"
    [batch]="job plan probe publish process io text"
)

status=0
while IFS=: read -r file _ include; do
    from=${file#src/convert/}
    from=${from%%/*}
    to=$(sed -n 's|.*#include "convert/\([a-z_]*\)/.*|\1|p' <<<"$include")
    [[ -z $to || $to == "$from" ]] && continue
    if [[ " ${below[$from]} " == *" $to "* ]]; then
        verdict=down
    else
        verdict=UPWARD
        status=1
    fi
    printf '%-6s %-8s -> %-8s %s\n' "$verdict" "$from" "$to" "$file: ${include#*#include }"
done < <(grep -rn '#include "convert/' src/convert | sort)

declare -A app_below=(
    [texts]=""
    [batch]="texts"
    [desktop]="texts"
    [window]="desktop batch texts"
)
while IFS=: read -r file _ include; do
    from=${file#src/app/}
    from=${from%%/*}
    to=$(sed -n 's|.*#include "app/\([a-z_]*\)/.*|\1|p' <<<"$include")
    if [[ -z ${app_below[$from]+known} ]]; then
        echo "UNKNOWN room src/app/$from: $file" >&2
        status=1
        continue
    fi
    [[ -z $to || $to == "$from" ]] && continue
    if [[ " ${app_below[$from]} " == *" $to "* ]]; then
        verdict=down
    else
        verdict=UPWARD
        status=1
    fi
    printf '%-6s %-8s -> %-8s %s\n' "$verdict" "app/$from" "app/$to" "$file: ${include#*#include }"
done < <(grep -rn '#include "app/' src/app | sort)
if ls src/app/*.cpp src/app/*.h 2>/dev/null; then
    echo "src/app holds files outside its rooms" >&2
    status=1
fi
if grep -rnE '#include <(QtWidgets/|QtGui/|Q(Widget|Dialog|MessageBox|Label|PushButton|ProgressBar|Application|GuiApplication|Window|Screen|Palette|Color|Font|Icon)\b)' src/app/batch src/app/texts; then
    echo "the batch's life or the texts include a widget or GUI header" >&2
    status=1
fi

if grep -rn '#include "app/' src/convert; then
    echo "the engine includes the window" >&2
    status=1
fi
if grep -rnE '#include ["<](app/|convert/|Q)' src/reader; then
    echo "the reader includes the engine, the window or Qt" >&2
    status=1
fi
if grep -rn '#include "reader/' src/convert src/app | grep -v '"reader/reader_protocol.h"'; then
    echo "the engine includes more of the reader than its protocol" >&2
    status=1
fi
exit $status
