"""Figure 6: colour and the other filters. Each path's vector, as a job builds
it after probing and planning, against the plain vector on the same clip,
and the probe that chooses it.

One clip per colour path, as a phone or camera would write it: H.264 for SDR,
10-bit HEVC with HDR10 metadata for PQ, 10-bit HEVC for HLG. Then one per
filter, with what calls for it and nothing else: interlaced H.264 tagged
BT.709 (top field first, woven from 50 fields a second), an untagged SD clip
of odd size (FFV1 4:2:0: H.264 takes no odd size), and BT.709 H.264 with sound
in 5.1(side), the layout of film rips, beside its twin in 5.1, which libopus
takes as it is. The twins' sound is FLAC: AC-3 reads back as 5.1(side)
whichever layout went in.
"""

import re
import subprocess
import time

import inputs
import vectors
from measure import median, ratio, rounds
from session import fail, standalone, value

HDR10 = ("log-level=error:hdr10=1:max-cll=1000,400:"
         "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)")
X265 = ["-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params"]
# Clip: (primaries, transfer, matrix), encoder.
COLOURS = {
    "bt709": (("bt709", "bt709", "bt709"), ["-c:v", "libx264", "-pix_fmt", "yuv420p"]),
    "bt601": (("smpte170m", "smpte170m", "smpte170m"), ["-c:v", "libx264", "-pix_fmt", "yuv420p"]),
    "pq": (("bt2020", "smpte2084", "bt2020nc"), X265 + [HDR10]),
    "hlg": (("bt2020", "arib-std-b67", "bt2020nc"), X265 + ["log-level=error"]),
}
# Path: its clip, the filter its plan must hold, and the plan's switch.
PATHS = {
    "bt709": ("bt709.mp4", "", []),
    "bt601": ("bt601.mp4", "", []),
    "bt601-colorspace": ("bt601.mp4", "", ["--without-zscale"]),
    "pq": ("pq.mp4", "", []),
    "hlg": ("hlg.mp4", "", []),
    "deinterlace": ("interlaced.mkv", "bwdif=", []),
    "odd-zscale": ("odd.mkv", "zscale=", []),
    "surround": ("surround-51side.mkv", "aformat=channel_layouts=", []),
}


def make_colour_clips(folder, size, odd_size, seconds):
    if folder.exists():
        return
    folder.mkdir()
    picture = f"testsrc2=size={size}:rate=25:duration={seconds}"
    sound = f"sine=frequency=440:duration={seconds}"
    for name, (tags, codec) in COLOURS.items():
        inputs.ffmpeg("-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-color_primaries", tags[0],
                      "-color_trc", tags[1], "-colorspace", tags[2], *codec, "-preset", "ultrafast", "-c:a", "aac",
                      str(folder / f"{name}.mp4"))
    interlaced = folder / "interlaced.mkv"
    inputs.ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=50:duration={seconds}", "-f", "lavfi",
                  "-i", sound, "-vf", "interlace=scan=tff", *inputs.BT709, "-c:v", "libx264", "-flags",
                  "+ildct+ilme", "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-c:a", "aac", str(interlaced))
    order = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=field_order", "-of", "csv=p=0", str(interlaced)],
                           capture_output=True, text=True, check=True).stdout.strip()
    if order not in ("tt", "bb", "tb", "bt"):
        fail(f"The interlaced clip reads as field order '{order}', not as interlaced.")
    # testsrc2 rounds its size to even; testsrc does not.
    inputs.ffmpeg("-f", "lavfi", "-i", f"testsrc=size={odd_size}:rate=25:duration={seconds}", "-f", "lavfi",
                  "-i", sound, "-vf", "format=yuv420p", "-c:v", "ffv1", "-c:a", "aac", str(folder / "odd.mkv"))
    for layout in ("5.1(side)", "5.1"):
        inputs.ffmpeg("-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", f"{sound},aformat=channel_layouts={layout}",
                      *inputs.BT709, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-c:a",
                      "flac", str(folder / f"surround-{re.sub('[^a-z0-9]', '', layout)}.mkv"))


def run_vector(path) -> str:
    """Runs a NUL-separated vector, program name first; returns its wall time."""
    vector = [argument.decode() for argument in path.read_bytes().split(b"\0")[:-1]]
    start = time.monotonic()
    if subprocess.run(vector, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        fail(f"ffmpeg failed: {' '.join(vector)}")
    return f"{time.monotonic() - start:.3f}"


def run(s):
    size, odd_size, seconds = s.pick(("640x360", "639x359", 0.5), ("1280x720", "853x479", 1))
    print(f"== 6. Colour and the other filters: each path's vector against the plain vector on the same {size}"
          f" clip of {seconds} s ({odd_size} for the odd size), and the probe that chooses it")
    folder = s.work / "colour"
    make_colour_clips(folder, size, odd_size, seconds)
    plain, chosen, report = s.work / "colour.plain", s.work / "colour.chosen", s.work / "colour.report"
    for path, (clip, want, flag) in PATHS.items():
        source = str(folder / clip)
        # The plain vector fails on 5.1(side) (libopus refuses the layout):
        # its floor is the same clip with the sound in 5.1.
        floor_source = str(folder / "surround-51.mkv") if path == "surround" else source
        plain.write_bytes(vectors.nul_joined(vectors.encoder_vector(floor_source)))
        encode_times, probe_times, floor_times, loads = [], [], [], []
        for _, load, order in rounds(s.pick(2, 5), "program", "floor"):
            loads.append(load)
            for side in order:
                if side == "floor":
                    floor_times.append(run_vector(plain))
                    continue
                # The probe runs afresh each round, as each job runs it.
                with open(report, "w") as out:
                    subprocess.run([s.tool("colour_vector"), *flag, source, source.rsplit(".", 1)[0] + ".webm",
                                    str(chosen)], check=True, stdout=out)
                arguments = chosen.read_bytes().decode().split("\0")
                if want and not any(want in argument for argument in arguments):
                    fail(f"The plan for {source} has no {want}: the figure would measure another path.\n"
                         f"{' '.join(arguments)}")
                probe_times.append(value(report, "probe_ms"))
                encode_times.append(run_vector(chosen))
        audio = [f"{a} {b}" for a, b in zip(arguments, arguments[1:]) if re.fullmatch(r"-filter:a:[0-9]*", a)]
        print(f"{path}: filter {value(report, 'filter')}{', audio ' + ' '.join(audio) if audio else ''}")
        print(f"  rounds (load {' '.join(loads)}): chosen vector {' '.join(encode_times)} s; plain vector"
              f" {' '.join(floor_times)} s; probe {' '.join(probe_times)} ms", flush=True)
        p, x = median(encode_times), median(floor_times)
        s.summary.compare(f"6 {path}, encode (s)", p, x, ratio(p, x), "1 (same vector)" if path == "bt709"
                          else "(reported)")
        probe = median(probe_times)
        print(f"  -> probe: median {probe} ms, {float(probe) / 10 / float(x):.1f} % of the plain vector's encode")
        s.summary.row(f"6 {path}, probe (ms)", probe, "", "", "(reported)")


if __name__ == "__main__":
    standalone(run)
