"""Figure 2: dispatch. Thousands of empty sources with the instant fake
encoder first on PATH (as ffmpeg and as ffprobe): this program (its reader and
the encoders) against xargs -P POOL running the encoders alone."""

import inputs
import sides
import vectors
from measure import median, ratio, rounds
from session import standalone, value


def run(s):
    files = s.pick(500, 2000)
    print(f"== 2. Dispatch: {files} files, instant fake encoder, this program (its reader and the encoders)"
          f" against xargs -P {s.pool_size} running the encoders alone")
    folder = s.work / "dispatch"
    listing = inputs.make_sources(folder, files)
    encoders = vectors.write_alone(listing, s.work / "dispatch.encoders", vectors.encoder_vector)
    report, console = s.work / "dispatch.report", s.work / "dispatch.console"
    program_times, xargs_times, cpu = [], [], []
    for number, load, order in rounds(3, "program", "xargs"):
        for side in order:
            if side == "program":
                # The job publishes what the instant encoder left (nothing) as
                # the result; the next round must find no result either.
                sides.remove_results(folder)
                program_times.append(sides.program_batch(s, listing, report, console, env=s.fake_env()))
                cpu.append(value(report, "cpu_us_per_file"))
            else:
                wall, _ = sides.xargs_batch(s, encoders, s.work / "dispatch.log", vectors.ENCODER_ARGUMENTS - 1,
                                            ["ffmpeg"], env=s.fake_env())
                xargs_times.append(wall)
        print(f"round {number} (load {load}): program {program_times[-1]} s (own CPU {cpu[-1]} us/file),"
              f" xargs {xargs_times[-1]} s", flush=True)
    print(f"results: {sides.result_lines(listing, console)}")
    p, x = median(program_times), median(xargs_times)
    s.summary.compare("2 dispatch, wall time (s)", p, x, ratio(p, x), "<= 0.9")
    print(f"  -> program's own CPU (user + sys, children excluded): {median(cpu)} us per file")
    s.summary.row("2 program's own CPU (us/file)", median(cpu), "", "", "(reported)")


if __name__ == "__main__":
    standalone(run)
