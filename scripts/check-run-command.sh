#!/usr/bin/env bash
# Proves that the README's run command builds the program and starts it: the
# window, drawn offscreen, must still be up after a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target video-converter >/dev/null
status=0
QT_QPA_PLATFORM=offscreen timeout 5 scripts/run.sh >/dev/null 2>&1 || status=$?
if [[ $status -ne 124 ]]; then
    echo "scripts/run.sh ended with status $status instead of showing the window" >&2
    exit 1
fi
echo "scripts/run.sh started the program"
