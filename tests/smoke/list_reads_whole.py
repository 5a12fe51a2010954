"""Reads the running program's 详情 list through AT-SPI and its window's
frame through X: the window with the list open fits the screen, and once the
batch's one file has failed, its whole reason is in the accessible text of its
row.

Usage: list_reads_whole.py RELEASE_FILE REASON SCREEN_WIDTH SCREEN_HEIGHT
Creating RELEASE_FILE lets the batch's one encoder fail with REASON."""
import re
import subprocess
import sys
import time

import pyatspi

PATIENCE = 120  # seconds; only turns a hang into a failure
release, reason = sys.argv[1], sys.argv[2]
screen_width, screen_height = int(sys.argv[3]), int(sys.argv[4])


def find(acc, role, name=None):
    """The first object below acc (acc included) of that role (and name)."""
    if acc is None:
        return None
    if acc.getRoleName() == role and (name is None or acc.name == name):
        return acc
    for i in range(acc.childCount):
        found = find(acc.getChildAtIndex(i), role, name)
        if found is not None:
            return found
    return None


def texts(acc):
    """Every object below acc with its name and description."""
    found = [(acc.getRoleName(), acc.name or "", acc.description or "")]
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            found += texts(child)
    return found


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "video-converter":
            return app
    return None


def wait_for(what, look):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        try:
            found = look()
        except Exception:  # the tree or the window changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"FAIL: {what} within {PATIENCE} s")


def frame_geometry():
    """The window's frame, decorations included: x, y, width, height."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^视频转换器$"],
                         capture_output=True, text=True).stdout.split()
    if len(ids) != 1:
        return None
    info = subprocess.run(["xwininfo", "-frame", "-id", ids[0]],
                          capture_output=True, text=True).stdout
    fields = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        match = re.search(rf"{key}:\s+(-?\d+)", info)
        if match is None:
            return None
        fields[key] = int(match.group(1))
    return (fields["Absolute upper-left X"], fields["Absolute upper-left Y"],
            fields["Width"], fields["Height"])


files = wait_for("the list of files, opened by 详情",
                 lambda: find(program(), "tree", "文件列表"))
# Opened, the list makes the window at least 560 pixels wide, 1120 at scale 2:
# the sign that the window has taken its size with the list.
geometry = wait_for("the window widened for its list",
                    lambda: (lambda g: g if g and g[2] >= 1120 else None)(frame_geometry()))
x, y, width, height = geometry
print(f"window with its list: {width} x {height} at {x}, {y} on {screen_width} x {screen_height}")
if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
    sys.exit("FAIL: the window with its list does not fit the screen")

open(release, "w").close()
wait_for("the box at the batch's end", lambda: find(program(), "dialog", "完成"))
row = wait_for("the failed file's whole reason in the list's accessible text",
               lambda: [t for t in texts(find(program(), "tree", "文件列表"))
                        if reason in t[1] or reason in t[2]])
for role, name, description in row:
    print(f"[{role}] {name!r} ({description!r})")
