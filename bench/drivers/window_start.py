"""Figure 4: the window under Xvfb, from the process's start to its first
paint, and its peak RSS, this program against a bare Qt window showing the
same controls."""

import subprocess

from measure import least, median, rounds
from session import standalone, value


def run(s):
    print("== 4. Window under Xvfb: start to first paint and peak RSS, this program against a bare Qt window")
    s.start_display()
    programs = {"program": str(s.program), "minimal": s.tool("minimal_window")}
    # One unmeasured start each, so that both sides find fonts and libraries cached.
    for program in programs.values():
        subprocess.run([s.tool("first_paint_probe"), "0", program], check=True, stdout=subprocess.DEVNULL)
    paint = {side: [] for side in programs}
    rss = {side: [] for side in programs}
    report = s.work / "window.report"
    for number, load, order in rounds(s.pick(3, 11), "program", "minimal"):
        for side in order:
            with open(report, "w") as out:
                subprocess.run([s.tool("first_paint_probe"), "300", programs[side]], check=True, stdout=out)
            paint[side].append(value(report, "first_paint_ms"))
            rss[side].append(value(report, "peak_rss_kib"))
        print(f"round {number} (load {load}): program {paint['program'][-1]} ms {rss['program'][-1]} KiB,"
              f" bare window {paint['minimal'][-1]} ms {rss['minimal'][-1]} KiB", flush=True)
    s.summary.compare_values("4 start to first paint (ms)", "<= 1.1", median, paint["program"], paint["minimal"])
    s.summary.compare_values("4 first paint, best round (ms)", "(reported)", least, paint["program"],
                             paint["minimal"])
    s.summary.compare_values("4 peak RSS (KiB)", "<= 1.1", median, rss["program"], rss["minimal"])


if __name__ == "__main__":
    standalone(run)
