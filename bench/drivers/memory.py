"""Figure 7: memory. (a) One encoder's peak RSS (wait4) against the engine's
estimate, per filter path and size, with the decoder's threads as on this
machine and as on 8 processors. (b) Six 4K HLG clips through the engine's
admission gate with the budget of an 8 GiB machine against none."""

import os
import re
import shutil
import subprocess

import inputs
from measure import ratio
from session import fail, standalone, value

SIZES = (720, 1080, 2160)
# Figure 7b's batch: six copies of one clip, as a phone writes it.
BATCH_KIND, BATCH_HEIGHT = "hlg10", 2160
H264 = ["-c:v", "libx264", "-pix_fmt", "yuv420p"]
X265 = ["-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error"]
# Kind: its (primaries, transfer, matrix), encoder and what else calls for its
# path; one clip per kind and size, 10 frames, as a phone or camera writes it.
KINDS = {
    "plain8": (("bt709",) * 3, H264, []),
    "plain10": (("bt709",) * 3, X265, []),
    "zscale8": (("smpte170m",) * 3, H264, []),
    "hlg10": (("bt2020", "arib-std-b67", "bt2020nc"), X265, []),
    "interlaced8": (("bt709",) * 3, H264, ["-vf", "setfield=tff", "-flags", "+ildct+ilme"]),
}
PATHS = {"plain8": "plain", "plain10": "plain", "zscale8": "zscale", "hlg10": "hdr_tonemap",
         "interlaced8": "deinterlace"}


def make_memory_clips(folder):
    if folder.exists():
        return
    folder.mkdir()
    for height in SIZES:
        for kind, (tags, codec, extra) in KINDS.items():
            inputs.ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={height * 16 // 9}x{height}:rate=25:duration=0.4",
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=0.4", "-color_primaries", tags[0],
                          "-color_trc", tags[1], "-colorspace", tags[2], *extra, *codec, "-preset", "ultrafast",
                          "-c:a", "aac", str(folder / f"{kind}_{height}.mp4"), nice=10)


def memory_vector(s, kind, clip, out):
    """The encoder vector a job builds for CLIP; the interlaced clip must come
    out on the deinterlacing path."""
    report = s.work / "memory.report"
    with open(report, "w") as written:
        subprocess.run([s.tool("colour_vector"), str(clip), str(s.work / "memory.webm"), str(out)], check=True,
                       stdout=written)
    if kind == "interlaced8" and not value(report, "filter").startswith("bwdif="):
        fail(f"The plan for {clip} does not deinterlace: {value(report, 'filter')}")
    return [argument.decode() for argument in out.read_bytes().split(b"\0")[:-1]]


def run(s):
    print(f"== 7. Memory: one encoder's peak RSS (wait4) against the engine's estimate, per filter path and size,"
          f" with the decoder's threads as on this machine ({s.processors} processors) and as on 8")
    folder = s.work / "memory"
    make_memory_clips(folder)
    print(f"  {'path':<12} {'height':>5} {'cpus':>5} {'peak KiB':>12} {'estimate KiB':>12} {'error':>8}")
    for cpus in (s.processors, 8):
        for height in SIZES:
            for kind in KINDS:
                args = memory_vector(s, kind, folder / f"{kind}_{height}.mp4", s.work / "memory.vector")
                # -cpucount sets the processor count the decoder sizes its
                # threads by; the rest is the job's vector unchanged.
                out = subprocess.run(["nice", "-n", "10", s.tool("peak_rss"), args[0], "-cpucount", str(cpus),
                                      *args[1:]], capture_output=True, text=True, check=True).stdout
                peak = re.search(r"^peak_rss_kib=(.*)$", out, re.M).group(1)
                width = (height * 16 // 9 + 1) // 2 * 2
                estimate = subprocess.run([s.tool("encoder_estimate"), PATHS[kind], str(width), str(height),
                                           re.sub("[^0-9]", "", kind), str(cpus)],
                                          capture_output=True, text=True, check=True).stdout.strip()
                error = 100 * (float(estimate) - float(peak)) / float(peak)
                print(f"  {kind:<12} {height:>5} {cpus:>5} {peak:>12} {estimate:>12} {error:+7.1f}%", flush=True)
                s.summary.row(f"7 {kind} {height}p, {cpus} cpus (KiB)", estimate, peak, ratio(estimate, peak), ">= 1")

    # Six 4K HLG clips, as a phone writes them, with the budget of an 8 GB
    # machine against no budget; the pool is this machine's.
    batch = s.work / "memory-batch"
    batch.mkdir()
    vector_files = []
    for i in range(1, 7):
        clip = batch / f"clip_{i}.mp4"
        shutil.copy(folder / f"{BATCH_KIND}_{BATCH_HEIGHT}.mp4", clip)
        memory_vector(s, BATCH_KIND, clip, batch / f"vector_{i}")
        vector_files.append(str(batch / f"vector_{i}"))
    print(f"== 7b. Six 4K HLG clips of 10 frames, pool of {s.pool_size}: budget of an 8 GiB machine against none")
    result = {}
    for side in ("budget", "none"):
        report = s.work / f"memory-batch.{side}"
        env = {k: v for k, v in os.environ.items() if k != "VC_MEMORY_BYTES"}
        if side == "budget":
            env["VC_MEMORY_BYTES"] = str(8 << 30)
        with open(report, "w") as out:
            subprocess.run(["nice", "-n", "10", s.tool("memory_batch"), str(s.pool_size), PATHS[BATCH_KIND],
                            str(BATCH_HEIGHT * 16 // 9), str(BATCH_HEIGHT), "10", *vector_files], check=True,
                           stdout=out, env=env)
        result[side] = (value(report, "peak_summed_rss_kib"), value(report, "wall_s"))
        budget = value(report, "budget_bytes")
        budget_text = f"{int(budget) >> 20} MiB" if budget else "none"
        print(f"{side}: at most {value(report, 'most_running')} encoders at once (estimate"
              f" {int(value(report, 'estimate_bytes')) >> 20} MiB each, budget {budget_text}); peak summed RSS"
              f" {result[side][0]} KiB; wall {result[side][1]} s", flush=True)
    (budget_rss, budget_wall), (none_rss, none_wall) = result["budget"], result["none"]
    s.summary.compare("7b peak summed RSS (KiB)", budget_rss, none_rss, ratio(budget_rss, none_rss), "<= 4 GiB")
    s.summary.compare("7b wall (s)", budget_wall, none_wall, ratio(budget_wall, none_wall), "(reported)")


if __name__ == "__main__":
    standalone(run)
