"""Figure 13: a source that holds the reader for minutes, beside two good ones.
The time from the batch's start until both good files are converted, in a
batch of those two alone against one where a damaged Matroska file is chosen
first: 19 KB of a real one and then 3 GB of zeros (sparse), through which the
demuxer looks for its next cluster within one read, for a minute or more.
Each batch is stopped once both good results exist."""

import os
import signal
import subprocess
import time

import inputs
from measure import median, rounds
from session import fail, standalone


def make_inputs(s):
    folder = s.work / "silent"
    if (folder / "beside.list").exists():
        return folder
    folder.mkdir()
    seconds = 2 if s.quick else 4
    good = [inputs.make_clip(folder / f"good_{i}.mp4", "320x240", seconds) for i in (1, 2)]
    whole = inputs.make_clip(folder / "whole.mkv", "640x480", 4)
    silent = folder / "a_zeros_after_a_cluster.mkv"
    with open(whole, "rb") as given, open(silent, "wb") as damaged:
        damaged.write(given.read(19 * 1024))
    os.truncate(silent, 3 << 30)
    whole.unlink()
    (folder / "alone.list").write_text("".join(f"{path}\n" for path in good))
    (folder / "beside.list").write_text("".join(f"{path}\n" for path in [silent, *good]))
    return folder


def both_converted(s, folder, listing):
    """Seconds from the start of a batch over LISTING until both good results
    exist; then the batch is stopped and its results removed."""
    results = [folder / f"good_{i}.webm" for i in (1, 2)]
    for result in results:
        result.unlink(missing_ok=True)
    with open(s.work / "silent.log", "w") as out:
        start = time.monotonic()
        process = s.background([s.tool("batch_driver"), str(listing), str(s.work / "silent.report")],
                               stdout=out, stderr=subprocess.STDOUT)
        # Polled twenty times a second, which bounds the figure's resolution.
        while not all(result.exists() for result in results):
            if process.poll() is not None:
                fail(f"the batch over {listing} ended before both good files were converted")
            if time.monotonic() - start > 600:
                fail(f"the batch over {listing} did not convert both good files in 600 s")
            time.sleep(0.05)
        taken = time.monotonic() - start
        process.send_signal(signal.SIGUSR1)
        try:
            process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            fail(f"the batch over {listing} did not end within 120 s of its stop")
    for result in results:
        result.unlink(missing_ok=True)
    return taken


def run(s):
    print("== 13. Two good files: alone, and beside a source that holds the reader for minutes")
    folder = make_inputs(s)
    taken = {"beside": [], "alone": []}
    for number, load, order in rounds(s.pick(3, 7), "beside", "alone"):
        for side in order:
            taken[side].append(both_converted(s, folder, folder / f"{side}.list"))
        print(f"round {number} (load {load}): beside it {taken['beside'][-1]:.2f} s,"
              f" alone {taken['alone'][-1]:.2f} s", flush=True)
    s.summary.compare_values("13 both good files converted (s)", "<= 1.1", median, taken["beside"], taken["alone"])


if __name__ == "__main__":
    standalone(run)
