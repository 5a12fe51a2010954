#!/usr/bin/env bash
# Lists every include that crosses from one room of the engine (src/convert/*/)
# into another, and fails on any that points up or sideways. A room may include
# only rooms below it:
#   batch > job > plan > probe > process > io, and job > publish > io;
#   text, what a person reads, lies below them all.
# The window (src/app) may include any room; no room may include the window.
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
