"""Figure 1: a real batch through the program against ffmpeg alone.

8 clips of 3 s (640 x 360) through the program's batch (its reader and an
encoder per clip) and through xargs -P POOL running each clip's ffmpeg alone
with the same vector, at nice 0 and at nice 10. The program runs its probes
and encoders at nice 10: the floor at the same priority is the fair one, since
other load on the machine takes more from them than from encoders at nice 0.
The floor runs no probe, so the program's ratio includes its probes' cost.
"""

import subprocess

import inputs
import sides
import vectors
from measure import least, median, rounds
from session import fail, standalone, value


def check_vectors(s, listing):
    """The floor encodes with the common case's vector; so must the program,
    after its probe. The clips of a set are copies: the first few stand for all."""
    chosen = s.work / "real.chosen"
    for source in vectors.sources(listing)[:8]:
        subprocess.run([s.tool("colour_vector"), source, vectors.staged_path(source), str(chosen)],
                       check=True, stdout=subprocess.DEVNULL)
        if chosen.read_bytes() != vectors.nul_joined(vectors.encoder_vector(source)):
            fail(f"The program would encode {source} with another vector than the floor.")


def real_batch_figure(s, figure, goal, listing, count_rounds, *side_names):
    """Side names: program, xargs (ffmpeg alone at nice 0), nice (at nice 10)
    and probe (each clip's probe alone, one at a time)."""
    clips = vectors.sources(listing)
    encoders = vectors.write_alone(listing, f"{listing}.encoders", vectors.encoder_vector)
    probes = vectors.write_alone(listing, f"{listing}.probes", vectors.probe_vector)
    check_vectors(s, listing)
    folder = clips[0].rsplit("/", 1)[0]
    report, console, log = s.work / "real.report", s.work / "real.console", s.work / "real.log"
    times = {side: [] for side in ("program", "xargs", "nice", "probe")}
    cpu = {side: [] for side in times}
    own_share, load_list = [], []
    encoder_count = vectors.ENCODER_ARGUMENTS - 1
    for number, load, order in rounds(count_rounds, *side_names):
        load_list.append(load)
        parts = []
        for side in order:
            sides.remove_results(folder)
            if side == "program":
                times[side].append(sides.program_batch(s, listing, report, console))
                cpu[side].append(value(report, "total_cpu_s"))
                own = float(value(report, "cpu_user_s")) + float(value(report, "cpu_sys_s"))
                own_share.append(f"{100 * own / float(value(report, 'encoders_cpu_s')):.2f}")
                parts.append(f"program {times[side][-1]} s (CPU {cpu[side][-1]} s)")
            elif side in ("xargs", "nice"):
                prefix = ["nice", "-n", "10"] if side == "nice" else []
                wall, used = sides.xargs_batch(s, encoders, log, encoder_count, prefix + ["ffmpeg"])
                times[side].append(wall)
                cpu[side].append(used)
                parts.append(f"xargs{' nice -n 10' if prefix else ''} {wall} s (CPU {used} s)")
            elif side == "probe":
                # One at a time, so that each probe's wall time is its own:
                # per file, the batch's time and CPU divided by the clips.
                wall, used = sides.xargs_batch(s, probes, s.work / "probe.log", vectors.PROBE_ARGUMENTS - 1,
                                               ["ffprobe"], parallel=1)
                times[side].append(f"{1000 * float(wall) / len(clips):.1f}")
                cpu[side].append(f"{1000 * float(used) / len(clips):.1f}")
                parts.append(f"probe alone {times[side][-1]} ms a clip (CPU {cpu[side][-1]} ms)")
        print(f"round {number} (load {load}): {', '.join(parts)}", flush=True)
    print(f"results: {sides.result_lines(listing, console)}")
    print(f"  (one-minute load average at the rounds' starts: {' '.join(load_list)})")
    for floor in ("nice", "xargs"):
        if not times[floor]:
            continue
        label, goal_text = ("nice 10", f"<= {goal}") if floor == "nice" else ("nice 0", "(reported)")
        s.summary.compare_values(f"{figure} batch, wall, vs {label} (s)", goal_text, median,
                                 times["program"], times[floor])
        # Load from outside only ever adds time: the best rounds show the
        # sides' own cost most clearly.
        s.summary.compare_values(f"{figure} best round, vs {label} (s)", "(reported)", least,
                                 times["program"], times[floor])
        # CPU time, children included, hardly depends on what else the machine runs.
        s.summary.compare_values(f"{figure} CPU incl. children, vs {label} (s)", "(reported)", median,
                                 cpu["program"], cpu[floor])
    share = median(own_share)
    print(f"  -> program's own CPU (user + sys, children excluded): {share} % of its children's CPU")
    s.summary.row(f"{figure} program's own CPU (% of children's)", share, "", "", "(reported)")
    if times["probe"]:
        wall, used = median(times["probe"]), median(cpu["probe"])
        print(f"  -> probe alone, per clip: wall {wall} ms, CPU {used} ms")
        s.summary.row(f"{figure} probe alone, per clip (ms)", wall, "", "", "(reported)")
        s.summary.row(f"{figure} probe alone, CPU per clip (ms)", used, "", "", "(reported)")


def run(s):
    count, seconds = s.pick((4, 1), (8, 3))
    print(f"== 1. Real batch: {count} clips of {seconds} s (640 x 360), this program (its helpers and an"
          f" encoder per clip) against xargs -P {s.pool_size} running each clip's ffmpeg alone with the same"
          f" vector, at nice 0 and at nice 10")
    listing = inputs.batch_clips(s)
    real_batch_figure(s, 1, 1.02, listing, s.pick(2, 6), "program", "xargs", "nice")


if __name__ == "__main__":
    standalone(run)
