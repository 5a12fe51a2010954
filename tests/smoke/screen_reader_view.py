"""Reads the running program as a screen reader does, through AT-SPI, and
prints the tree it hears: the window mid-batch, then the box at its end.

Usage: screen_reader_view.py RELEASE_FILE
Creating RELEASE_FILE lets the batch's one encoder end (failing)."""
import sys
import time

import pyatspi

PATIENCE = 120  # seconds; only turns a hang into a failure


def describe(acc):
    line = f"[{acc.getRoleName()}] {acc.name!r}"
    if acc.description:
        line += f" ({acc.description!r})"
    try:
        value = acc.queryValue()
        line += f" value {value.currentValue:g} of {value.maximumValue:g}"
    except NotImplementedError:
        pass
    return line


def tree(acc, depth=0):
    lines = ["  " * depth + describe(acc)]
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            lines += tree(child, depth + 1)
    return lines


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
        except Exception:  # the tree changes while it is read
            found = None
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit(f"FAIL: {what} within {PATIENCE} s")


def check(condition, what):
    if not condition:
        sys.exit(f"FAIL: {what}")


frame = wait_for("the window as a frame, its batch running",
                 lambda: (lambda f: f if find(f, "push button", "停止转换") else None)(
                     find(program(), "frame", "视频转换器")))
print("mid-batch:")
print("\n".join(tree(frame)))
stop = find(frame, "push button", "停止转换")
check(stop.description == "停止正在进行的转换（会先询问）", "the stop button's description")
pause = find(frame, "push button", "暂停")
check(pause is not None and pause.description == "暂停正在进行的转换，可随时从暂停处继续",
      "the pause button beside it, with its description")
bar = find(frame, "progress bar", "转换进度")
check(bar is not None and bar.queryValue().maximumValue == 100, "the bar as a percentage")
check(find(frame, "label") is not None, "the caption")
# The list is built when 详情 first opens it, as a person does here.
details = find(frame, "check box", "详情")
check(details is not None, "the 详情 check box")
details.queryAction().doAction(0)
files = wait_for("the list of files, once 详情 is opened",
                 lambda: find(program(), "tree", "文件列表"))
print("\n".join(tree(files)))

open(sys.argv[1], "w").close()
box = wait_for("the box at the batch's end",
               lambda: find(program(), "dialog", "完成"))
wait_for("the box's text", lambda: find(box, "label", "转换已结束，1 个文件未能转换"))
print("at the end:")
print("\n".join(tree(box)))
check(find(box, "image", "警告") is not None, "the box's icon named 警告")
