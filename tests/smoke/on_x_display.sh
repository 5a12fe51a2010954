#!/usr/bin/env bash
# Runs the command with DISPLAY naming a private Xvfb display, which ends
# once the command has.
set -euo pipefail
work=$(mktemp -d)
x_display_pid=
trap 'kill $x_display_pid 2>/dev/null || true; rm -rf "$work"' EXIT
source "$(dirname "$0")/../../scripts/x_display.sh"
start_x_display "$work" 1024x768x24
"$@"
