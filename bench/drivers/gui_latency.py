"""Figure 5: the window's responsiveness under load. Clips through the real
window with six encoders busy (the pool's and the rest beside it): the
program as it is (encoders at nice 10), at nice 0 (the engine's setpriority
wrapped away at link time), and at nice 10 without the caption's updates and
launcher signals (the caption's update wrapped away). Then 5d, the poll's
cost with the 详情 list open."""

import shutil
import subprocess
import sys
import time

import inputs
import list_poll_cost
from gui_report import LABELS
import sides
from measure import over_rounds, ratio, rounds
from session import fail, standalone, value

KEYS = ["latency_median_ms", "latency_p90_ms", "latency_worst_ms", "wait_for_poll_median_ms",
        "wait_for_poll_worst_ms", "poll_gap_median_ms", "poll_gap_p99_ms", "poll_gap_worst_ms", "box_latency_ms",
        "polls_over_150ms", "caption_updates", "poll_time_median_ms", "poll_time_p99_ms", "poll_time_worst_ms",
        "poll_cpu_total_ms", "gui_cpu_batch_ms"]
# Side: the probe that runs it, and the nice of the encoders beside the pool.
SIDES = {"nice10": ("gui_latency_probe", 10), "nice0": ("gui_latency_probe_nice0", 0),
         "quiet": ("gui_latency_probe_quiet", 10)}


def latency_round(s, listing, probe, nice, loop_clip):
    """One batch through the window with six encoders busy: the pool's, started
    by PROBE, and the rest beside it at NICE, looping a clip with the same
    encoder options until the batch is over. Returns the nice values the
    probe's children were seen at."""
    sides.remove_results(listing.with_suffix(""))
    load = [s.background(["nice", "-n", str(nice), "ffmpeg", "-v", "error", "-nostdin", "-stream_loop", "-1",
                          "-i", str(loop_clip), "-c:v", "libvpx-vp9", "-crf", "15", "-b:v", "0", "-row-mt", "1",
                          "-cpu-used", "2", "-threads", "8", "-slices", "8", "-tile-columns", "4",
                          "-frame-parallel", "1", "-c:a", "libopus", "-b:a", "192k", "-vbr", "on", "-vf",
                          "scale=iw:ih:flags=lanczos", "-auto-alt-ref", "0", "-f", "webm", "-y", "/dev/null"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(max(0, 6 - s.pool_size))]
    report = s.work / "latency.report"
    with open(s.work / "latency.console", "w") as out, open(s.work / "latency.stderr", "w") as err:
        process = subprocess.Popen([s.tool(probe), str(listing), str(report)], stdout=out, stderr=err)
        # Which priority the encoders really got, sampled while the batch runs.
        seen = set()
        while process.poll() is None:
            ps = subprocess.run(["ps", "-o", "ni=", "--ppid", str(process.pid)], capture_output=True, text=True)
            seen.update(int(word) for word in ps.stdout.split())
            time.sleep(0.5)
    for encoder in load:
        s.end(encoder)
    if process.returncode != 0:
        sys.stderr.write(report.read_text(errors="replace") if report.exists() else "")
        sys.stderr.write((s.work / "latency.stderr").read_text(errors="replace"))
        fail(f"{probe} failed")
    print(f"results: {sides.result_lines(listing, s.work / 'latency.console')}")
    return ",".join(str(n) for n in sorted(seen))


def run(s):
    clips = s.pick(8, 24)
    extra = max(0, 6 - s.pool_size)
    print(f"== 5. GUI latency: {clips} clips through the window, {s.pool_size} encoders of the pool + {extra}"
          " beside it, all at nice 10 (the program as it is), at nice 0 (the engine's setpriority wrapped away"
          " at link time), and at nice 10 without the caption's updates and launcher signals (the caption's"
          " update wrapped away)")
    originals = inputs.distinct_clips(s).read_text().splitlines()
    s.start_display()
    s.start_session_bus()
    folder = s.work / "latency"
    folder.mkdir(exist_ok=True)
    for i in range(clips):
        shutil.copy(originals[i % len(originals)], folder / f"clip_{i + 1:03d}.mp4")
    listing = inputs.listing_of(folder, "clip_*.mp4")
    got = {(side, key): [] for side in SIDES for key in KEYS + ["seen"]}
    report = s.work / "latency.report"
    for number, load, order in rounds(s.pick(2, 3), *SIDES):
        for side in order:
            probe, nice = SIDES[side]
            seen = latency_round(s, listing, probe, nice, originals[0])
            for key in KEYS:
                got[side, key].append(value(report, key))
            got[side, "seen"].append(seen)

            def v(key):
                return value(report, key)

            print(f"round {number}, {side} (load {load}), encoders at nice {nice} (seen at {seen}): counts measured"
                  f" {v('counts_measured')} of {v('files')}; count -> bar median {v('latency_median_ms')} ms, worst"
                  f" {v('latency_worst_ms')} ms; poll gaps median {v('poll_gap_median_ms')} ms, worst"
                  f" {v('poll_gap_worst_ms')} ms; {v('polls_over_150ms')} of {v('polls')} polls over 150 ms;"
                  f" {v('caption_updates')} caption updates; poll's own time median {v('poll_time_median_ms')} ms,"
                  f" worst {v('poll_time_worst_ms')} ms", flush=True)
    # Medians of the rounds' medians and 90th percentiles; the worst of all rounds.
    summed = {(side, key): over_rounds(key, got[side, key]) for side in SIDES for key in KEYS}

    def compare(figure, key, floor, goal):
        p, f = summed["nice10", key], summed[floor, key]
        s.summary.compare(f"{figure} {LABELS[key]}", p, f, ratio(p, f), goal)

    for key in KEYS[:9]:
        compare("5", key, "nice0", "near the caption's 1 s pace" if key.startswith("latency_") else "(reported)")
    print(f"  -> program side: encoders at nice 10, seen at {' '.join(got['nice10', 'seen'])};"
          f" floor side: encoders at nice 0, seen at {' '.join(got['nice0', 'seen'])}")
    # The caption's cost: the program against itself without the caption's
    # updates and signals, both at nice 10.
    for key in ("poll_gap_median_ms", "poll_gap_p99_ms", "poll_gap_worst_ms", "polls_over_150ms"):
        compare("5c", key, "quiet", "(reported)")
    print(f"  -> 5c program side: caption and launcher signal once a second (updates per round:"
          f" {' '.join(got['nice10', 'caption_updates'])}); floor side: neither (updates:"
          f" {' '.join(got['quiet', 'caption_updates'])})")
    # The poll's own cost: the caption's updates and signals are in the program's.
    for key in ("poll_time_median_ms", "poll_time_p99_ms", "poll_time_worst_ms", "poll_cpu_total_ms",
                "gui_cpu_batch_ms"):
        compare("5c", key, "quiet", "(reported, against quiet)")
    list_poll_cost.run(s)


if __name__ == "__main__":
    standalone(run)
