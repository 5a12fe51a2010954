#!/usr/bin/env bash
# The real program on a virtual X display with Qt's GTK platform theme asked
# for, as a GNOME session asks for it: the select button must open GTK's own
# file chooser, not Qt's dialog, and the program must go on once the person
# has cancelled it (Esc).
# Usage: native_dialog_test.sh PROGRAM DRIVER
set -euo pipefail

program=$1
driver=$2
source "$(dirname "$0")/x_test.sh"

mkdir "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
# GTK keeps its own history (recent files, settings): it goes to a home of the
# test's, and no desktop's settings service is reached.
env -u QT_QPA_PLATFORM -u QT_STYLE_OVERRIDE HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LANG=C.UTF-8 QT_QPA_PLATFORMTHEME=gtk3 \
    LD_PRELOAD="$driver" VC_DRIVER_REPORT="$work/report" \
    "$program" </dev/null >"$work/console" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# The mapped windows that bear the dialog's title, one id a line. Qt keeps an
# unmapped window of its own behind a native dialog, under the same title.
dialog_windows() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"选择视频文件"/ {print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
        fi
    done
}

wait_for "the converter's window" '[[ -n $(viewable_window_id "视频转换器") ]]'
converter=$(viewable_window_id "视频转换器")
wait_for "a file dialog" '[[ -n $(dialog_windows) ]]'
mapfile -t dialogs < <(dialog_windows)
((${#dialogs[@]} == 1)) || fail "${#dialogs[@]} file dialogs are shown: ${dialogs[*]}"
dialog=${dialogs[0]}
# GTK names the role of its file chooser's window; Qt's dialog has none.
role=$(xprop -id "$dialog" WM_WINDOW_ROLE)
[[ $role == *'"GtkFileChooserDialog"' ]] || fail "the dialog is not GTK's file chooser: $role"
# It belongs to the converter's window, as its own dialog would.
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR)
[[ $(printf '%d' "${transient##* }") == $(printf '%d' "$converter") ]] ||
    fail "the dialog is not the converter's: $transient, the window is $converter"
echo "the select button opened GTK's file chooser ($role)"

# The person cancels it with Esc.
xdotool windowfocus "$dialog"
wait_for "the dialog focused" '[[ $(xdotool getwindowfocus) == $(printf "%d" "$dialog") ]]'
xdotool key Escape
wait_for "the program back from the dialog" '[[ -s $work/report ]]'
[[ $(cat "$work/report") == "closed enabled" ]] ||
    fail "after the dialog, the driver reports: $(cat "$work/report")"
wait_for "the dialog gone" '[[ -z $(dialog_windows) ]]'
[[ -n $(viewable_window_id "视频转换器") ]] || fail "the converter's window is gone"
echo "cancelled; the program goes on with its select button enabled"
