"""Figure 8: the time left. Mixed clips (three frame sizes, lengths from 2 to
20 s, more of them than the pool runs at once, so that the batch has a tail)
recorded once as they are and once with two more encoders for the first
seconds; each series replayed through the caption (recent pace) and through
the estimate before it (average rate since the start), against the time that
really was left."""

import subprocess
import sys

import inputs
import sides
from measure import loads
from session import fail, standalone, value

# size:seconds of each clip, in selection order.
QUICK = ["320x240:4", "640x360:2", "320x240:6", "640x360:5", "320x240:3", "640x360:8"]
FULL = ["640x360:8", "320x240:3", "960x540:12", "320x240:20", "640x360:4", "960x540:3", "320x240:6",
        "640x360:16", "960x540:6", "320x240:12", "960x540:8", "640x360:10"]


def make_estimate_clips(folder, clips):
    listing = folder.with_suffix(".list")
    if listing.exists():
        return listing
    folder.mkdir()
    for i, clip in enumerate(clips, 1):
        size, seconds = clip.split(":")
        inputs.make_clip(folder / f"clip_{i:02d}_{size}_{seconds}s.mp4", size, seconds)
    return inputs.listing_of(folder, "clip_*.mp4")


def record_series(s, listing, series, load_seconds, note):
    """One batch through the engine, its reports to the window recorded by
    progress_recorder; with LOAD_SECONDS, two more encoders at nice 0 load the
    machine for the batch's first seconds."""
    sides.remove_results(listing.with_suffix(""))
    loaders = [s.background(["timeout", str(load_seconds), "ffmpeg", "-v", "error", "-nostdin", "-stream_loop", "-1",
                             "-i", listing.read_text().splitlines()[-1], "-c:v", "libvpx-vp9", "-crf", "15", "-b:v",
                             "0", "-row-mt", "1", "-cpu-used", "2", "-threads", "8", "-f", "webm", "-y",
                             "/dev/null"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for _ in range(2 if load_seconds else 0)]
    console = series.with_name(series.name + ".console")
    with open(console, "w") as out:
        done = subprocess.run([s.tool("progress_recorder"), str(listing), str(series),
                               f"{note}; load average {loads()} at the start"], stdout=out, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        fail("progress_recorder failed:\n" + "".join(console.read_text(errors="replace").splitlines(True)[-5:]))
    for loader in loaders:
        loader.wait()
    last = series.read_text().splitlines()[-1].split(" ")[0]
    print(f"{series.name}: {last} s; results: {sides.result_lines(listing, console)}", flush=True)


def run(s):
    clips, load_seconds = s.pick((QUICK, 10), (FULL, 20))
    print(f"== 8. Time left: {len(clips)} mixed clips ({' '.join(clips)}; size:seconds), pool of {s.pool_size};"
          f" recorded once as is and once with two more encoders for the first {load_seconds} s; each replayed"
          " through the caption (recent pace) and through the estimate before it (average rate since the start)")
    listing = make_estimate_clips(s.work / "estimate", clips)
    # Kept after the run, beside the build, to be committed as test data.
    kept = s.build / "series"
    kept.mkdir(exist_ok=True)
    record_series(s, listing, kept / "mixed_start.series", 0, f"{len(clips)} mixed clips")
    record_series(s, listing, kept / "mixed_loaded_start.series", load_seconds,
                  f"{len(clips)} mixed clips, two more encoders for the first {load_seconds} s")
    print(f"series kept in {kept}")
    summary = s.work / "estimate.summary"
    replay = subprocess.run([s.tool("estimate_replay"), "--summary", str(summary), str(kept / "mixed_start.series"),
                             str(kept / "mixed_loaded_start.series")], capture_output=True, text=True, check=True)
    sys.stdout.write(replay.stdout)
    for series in ("mixed_start", "mixed_loaded_start"):
        for moment in ("first", "10", "25", "50", "75"):
            now = value(summary, f"{series}.{moment}.caption") or "-"
            before = value(summary, f"{series}.{moment}.average") or "-"
            label = f"8 {series.removeprefix('mixed_')}, {moment}{'' if moment == 'first' else ' %'} (x truth)"
            s.summary.row(label, now, before, "", "<= 1.5" if moment == "first" else "0.75-1.25")


if __name__ == "__main__":
    standalone(run)
