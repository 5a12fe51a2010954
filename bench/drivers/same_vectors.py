"""Figure 0: both sides run the same vectors. Not a timing: 20 empty sources
through each side with the instant encoder logging every vector it is
started with, as ffprobe and as ffmpeg; the bench stops when the two sets
differ, since no comparison after it would be fair."""

import hashlib

import inputs
import sides
import vectors
from session import fail, standalone


def logged(path) -> list[bytes]:
    """One vector a line, NUL after each argument, sorted: parallel starts come in any order."""
    path.touch()
    return sorted(line for line in path.read_bytes().split(b"\n") if line)


def run(s):
    print("== 0. Both sides run the same encoder vectors (the program's questions about a source go to its reader)")
    listing = inputs.make_sources(s.work / "vectors", 20)
    encoders = vectors.write_alone(listing, s.work / "vectors.encoders", vectors.encoder_vector)
    program_log, xargs_log = s.work / "argv.program", s.work / "argv.xargs"
    sides.program_batch(s, listing, s.work / "vectors.report", s.work / "vectors.console",
                        env=s.fake_env(BENCH_ARGV_LOG=str(program_log)))
    sides.xargs_batch(s, encoders, s.work / "vectors.log", vectors.ENCODER_ARGUMENTS - 1, ["ffmpeg"],
                      env=s.fake_env(BENCH_ARGV_LOG=str(xargs_log)))
    for side, path in (("program", program_log), ("xargs", xargs_log)):
        lines = logged(path)
        counts = "/".join(str(n) for n in sorted({line.count(b"\0") for line in lines}))
        digest = hashlib.md5(b"".join(line.replace(b"\0", b"\x1f") + b"\n" for line in lines)).hexdigest()[:12]
        print(f"{side}: {len(lines)} vectors, {counts} arguments, digest {digest}")
    if logged(program_log) != logged(xargs_log):
        fail("The two sides do not run the same vectors: the comparisons would be unfair.")


if __name__ == "__main__":
    standalone(run)
