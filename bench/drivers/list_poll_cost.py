"""Figure 5d: the poll's cost with the window's 详情 list open against closed.
The same batch of empty sources with the instant encoder (nothing loads the
machine but the batch itself), the probe once with the list opened before the
start and once without, alternating. Each poll then also applies the files'
changes to the list, which repaints the rows that changed. Run with figure 5,
or alone."""

import subprocess
import sys

import inputs
import sides
from measure import over_rounds, ratio, rounds
from gui_report import LABELS
from session import fail, standalone, value

KEYS = ["poll_calls", "poll_time_median_ms", "poll_time_p99_ms", "poll_time_worst_ms", "poll_cpu_median_ms",
        "poll_cpu_total_ms", "gui_cpu_batch_ms", "poll_gap_median_ms", "poll_gap_worst_ms"]


def run(s):
    files, count_rounds = 1000, s.pick(4, 6)
    print(f"== 5d. The poll's cost with the 详情 list open against closed: {files} files, instant fake encoder,"
          f" {count_rounds} round(s), alternating")
    s.start_display()
    s.start_session_bus()
    folder = s.work / "poll"
    listing = inputs.make_sources(folder, files)
    report, console, stderr = s.work / "poll.report", s.work / "poll.console", s.work / "poll.stderr"
    got = {(side, key): [] for side in ("details", "closed") for key in KEYS}
    for number, load, order in rounds(count_rounds, "details", "closed"):
        for side in order:
            sides.remove_results(folder)
            flag = ["--details"] if side == "details" else []
            with open(console, "w") as out, open(stderr, "w") as err:
                done = subprocess.run([s.tool("gui_latency_probe"), *flag, str(listing), str(report)],
                                      stdout=out, stderr=err, env=s.fake_env())
            if done.returncode != 0:
                sys.stderr.write(report.read_text(errors="replace") if report.exists() else "")
                sys.stderr.write(stderr.read_text(errors="replace"))
                fail(f"gui_latency_probe {' '.join(flag)} failed")
            for key in KEYS:
                got[side, key].append(value(report, key))

            def v(key):
                return value(report, key)

            print(f"round {number}, list {side} (load {load}): {v('poll_calls')} polls, own time median"
                  f" {v('poll_time_median_ms')} ms, 99th pct {v('poll_time_p99_ms')} ms, worst"
                  f" {v('poll_time_worst_ms')} ms; polls' CPU {v('poll_cpu_total_ms')} ms; GUI thread's CPU over"
                  f" the batch {v('gui_cpu_batch_ms')} ms; poll gaps median {v('poll_gap_median_ms')} ms, worst"
                  f" {v('poll_gap_worst_ms')} ms; results: {sides.result_lines(listing, console)}", flush=True)
    for key in KEYS:
        p, f = over_rounds(key, got["details", key]), over_rounds(key, got["closed", key])
        s.summary.compare(f"5d {LABELS[key]}", p, f, ratio(p, f), "(reported: list open / closed)")


if __name__ == "__main__":
    standalone(run)
