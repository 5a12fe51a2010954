"""Figure 10: a camera file on a slow medium. From the batch's start to its
encoder's start, and the bytes of the source read before it, this program
against xargs -P POOL nice -n 10 ffmpeg, both on a medium that serves 25 MB/s
to every process together; then four such files on one medium. Each batch is
stopped once every encoder has started."""

import os
import shutil
import signal
import subprocess
import time

import inputs
import measure
import medium
import vectors
from measure import median, ratio, rounds
from session import fail, standalone, value


def make_camera_files(s):
    """A camera-like recording: 1080p25 H.264 at 60 Mbit/s (x264's CBR with
    filler, so that the size does not hang on how well the test picture
    compresses) and 48 kHz stereo AAC, its index at the end as a camera writes
    it; a 4 s piece looped by stream copy to 32 s, about 240 MB. Four copies,
    four files."""
    camera = s.work / "camera"
    if (camera / "one.list").exists():
        return camera
    (camera / "one").mkdir(parents=True)
    (camera / "four").mkdir()
    piece, one = camera / "piece.mp4", camera / "one" / "camera_1.mp4"
    inputs.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=4", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=4:sample_rate=48000", *inputs.BT709, "-c:v", "libx264", "-preset",
                  "ultrafast", "-b:v", "60M", "-minrate", "60M", "-maxrate", "60M", "-bufsize", "30M",
                  "-x264-params", "nal-hrd=cbr", "-c:a", "aac", "-ac", "2", "-b:a", "192k", str(piece))
    inputs.ffmpeg("-stream_loop", "7", "-i", str(piece), "-c", "copy", str(one))
    piece.unlink()
    for i in range(1, 5):
        shutil.copy(one, camera / "four" / f"camera_{i}.mp4")
    for shape in ("one", "four"):
        listing = inputs.listing_of(camera / shape, "*.mp4")
        listing.rename(camera / f"{shape}.list")
        vectors.write_alone(camera / f"{shape}.list", camera / f"{shape}.list.encoders", vectors.encoder_vector)
    chosen = s.work / "camera.chosen"
    subprocess.run([s.tool("colour_vector"), str(one), vectors.staged_path(str(one)), str(chosen)], check=True,
                   stdout=subprocess.DEVNULL)
    if chosen.read_bytes() != vectors.nul_joined(vectors.encoder_vector(str(one))):
        fail(f"The program would encode {one} with another vector than the floor.")
    return camera


def medium_round(s, side, listing):
    """Runs one side over LISTING with every source on one slow medium, until
    every source's encoder has started, then stops the batch: the program by
    its stop (SIGUSR1 to the driver), the floor by ending its ffmpegs. Nothing
    of the side may be left beside the sources."""
    log = s.work / "medium.log"
    for stale in (log, log.with_name("medium.log.state")):
        stale.unlink(missing_ok=True)
    sources = vectors.sources(listing)
    folder = os.path.dirname(sources[0])
    env = medium.medium_env(s, log, sources)
    start_ns = time.time_ns()
    with open(s.work / f"medium.{side}.log", "w") as out:
        if side == "program":
            command = [s.tool("batch_driver"), str(listing), str(s.work / "medium.report")]
            process = s.background(command, stdout=out, stderr=subprocess.STDOUT, env=env)
        else:
            with open(f"{listing}.encoders", "rb") as given:
                process = s.background(["xargs", "-0", "-n", str(vectors.ENCODER_ARGUMENTS - 1), "-P",
                                        str(s.pool_size), "nice", "-n", "10", "ffmpeg"],
                                       stdin=given, stdout=out, stderr=subprocess.STDOUT, env=env)
    # Polled four times a second: the times come from the log, not from here.
    for _ in range(2400):
        if process.poll() is not None or medium.encoders_started(log) >= len(sources):
            break
        time.sleep(0.25)
    if side == "program":
        # The program's own stop removes what it started; it is waited for to
        # its end, however long that takes, lest a side's files outlive it.
        s.end(process, signal.SIGUSR1, patience=None)
        start_ns = int(value(s.work / "medium.report", "start_epoch_ns"))
    else:
        # xargs's own children only: nice has become each ffmpeg. xargs exits
        # as soon as one of them ends by a signal, so each is waited for here,
        # lest it go on into the next side's time.
        ps = subprocess.run(["ps", "-o", "pid=", "--ppid", str(process.pid)], capture_output=True, text=True)
        encoders = [int(pid) for pid in ps.stdout.split()]
        for pid in encoders:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        process.wait()
        for pid in encoders:
            for _ in range(600):
                if not os.path.exists(f"/proc/{pid}"):
                    break
                time.sleep(0.1)
        # ffmpeg alone leaves its unfinished output; a person would delete it.
        for name in os.listdir(folder):
            if ".partial-" in name:
                os.unlink(os.path.join(folder, name))
    left = [name for name in os.listdir(folder) if not name.endswith(".mp4")]
    if left:
        fail(f"The {side} left files beside the sources: {' '.join(left)}")
    return medium.summary(log, start_ns, len(sources))


def megabytes(count) -> str:
    return f"{float(count) / 1e6:.1f}"


def run(s):
    camera = make_camera_files(s)
    size = os.path.getsize(camera / "one" / "camera_1.mp4")
    count_rounds = s.pick(1, 2)
    print(f"== 10. A camera file ({size // 1000000} MB, 32 s of 1080p H.264 at 60 Mbit/s and AAC, index at the"
          f" end) on a medium that serves {medium.RATE // 1000000} MB/s to every process together: from the"
          f" batch's start to its encoder's start, this program against xargs -P {s.pool_size} nice -n 10"
          f" ffmpeg; then four such files on one medium. {count_rounds} round(s); each batch is stopped once"
          " every encoder has started")
    got = {}

    def note(*key_and_value):
        *key, got_value = key_and_value
        got.setdefault(tuple(key), []).append(got_value)

    for number, _, order in rounds(count_rounds, "program", "floor"):
        for shape in ("one", "four"):
            for side in order:
                load = measure.load()
                m = medium_round(s, side, camera / f"{shape}.list")
                count = len(vectors.sources(camera / f"{shape}.list"))
                line = f"round {number}, {shape} file(s), {side} (load {load}):"
                for i in range(count):
                    note(shape, side, i, "start", m[f"encoder_{i}_start_s"])
                    note(shape, side, i, "bytes", megabytes(m.get(f"encoder_{i}_bytes_before", 0)))
                    line += (f" encoder {i + 1} started at {m[f'encoder_{i}_start_s']} s (first read"
                             f" {m.get(f'encoder_{i}_first_read_s', '-')} s) with"
                             f" {megabytes(m.get(f'encoder_{i}_bytes_before', 0))} MB of its source read before;")
                first = megabytes(m.get("bytes_before_first_encoder", 0))
                note(shape, side, "first", first)
                helper_us = medium.helpers_cpu_us(m)
                note(shape, side, "helpers", f"{helper_us / 1000 / count:.1f}")
                print(f"{line} {first} MB of the sources read before the first encoder started; helpers:"
                      f" {medium.helper_names(m) or 'none'}, {helper_us / 1e6:.3f} s CPU; the medium served"
                      f" {m.get('served_mb_s', '-')} MB/s until the last encoder started", flush=True)

    def both(shape, *key):
        return median(got.get((shape, "program", *key), [])), median(got.get((shape, "floor", *key), []))

    p, f = both("one", 0, "start")
    s.summary.compare("10 start to encoder start (s)", p, f, ratio(p, f), "<= 1 s")
    p, f = both("one", 0, "bytes")
    s.summary.compare("10 source read before it (MB)", p, f, "", f"no whole read ({size // 1000000} MB)")
    helpers = median(got[("one", "program", "helpers")])
    print(f"  -> helpers' CPU per file (all but the encoders, as they exited): {helpers} ms")
    s.summary.row("10 helpers' CPU per file (ms)", helpers, "", "", "<= 20")
    for i in range(4):
        p, f = both("four", i, "start")
        s.summary.compare(f"10b encoder {i + 1} of 4 start (s)", p, f, ratio(p, f), "<= 2 s")
    for i in range(4):
        p, f = both("four", i, "bytes")
        s.summary.compare(f"10b source {i + 1} read before (MB)", p, f, "", "no whole read")
    p, f = both("four", "first")
    s.summary.compare("10b all read before 1st encoder (MB)", p, f, "", "(reported)")


if __name__ == "__main__":
    standalone(run)
