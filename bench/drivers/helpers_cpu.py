"""Figure 11: the helpers' CPU. The processes the program starts besides its
encoders, per file, over a real batch: from their own rusage as each exited
(logged by the slow medium, at a rate at which nothing waits: the clips are
"on a medium" only so that the encoders are told apart by what they open),
and as the children's CPU less the encoders'."""

import subprocess

import inputs
import medium
import sides
import vectors
from session import fail, standalone, value


def run(s):
    count, seconds = s.pick((4, 1), (8, 3))
    print(f"== 11. Helpers' CPU: the processes the program starts besides its encoders (today its reader), per"
          f" file, over {count} clips of {seconds} s; from their own rusage as each exited, and as the children's"
          " CPU less the encoders'")
    listing = inputs.batch_clips(s)
    sides.remove_results(listing.with_suffix(""))
    log, report, console = s.work / "helpers.log", s.work / "helpers.report", s.work / "helpers.console"
    sources = vectors.sources(listing)
    env = medium.medium_env(s, log, sources, rate=1_000_000_000_000)
    with open(console, "w") as out:
        done = subprocess.run([s.tool("batch_driver"), str(listing), str(report)], stdout=out,
                              stderr=subprocess.STDOUT, env=env)
    if done.returncode != 0:
        fail("batch_driver failed:\n" + "".join(console.read_text(errors="replace").splitlines(True)[-5:]))
    print(f"results: {sides.result_lines(listing, console)}")
    m = medium.summary(log, int(value(report, "start_epoch_ns")), len(sources))
    helper_us = medium.helpers_cpu_us(m, leave_out=("batch_driver",))
    children_us = float(value(report, "encoders_cpu_s")) * 1e6
    print(f"by name: {medium.helper_names(m, leave_out=('batch_driver',))}")
    per_file = f"{helper_us / 1000 / len(sources):.1f}"
    others = f"{(children_us - m['encoders_cpu_us']) / 1000 / len(sources):.1f}"
    print(f"  -> helpers' CPU per file: {per_file} ms as they exited; children's CPU less the encoders': {others} ms"
          f" (encoders: {m['encoders_cpu_us'] / 1000 / len(sources):.0f} ms a file)")
    s.summary.row("11 helpers' CPU per file (ms)", per_file, "", "", "<= 20")
    s.summary.row("11 children less encoders, per file (ms)", others, "", "", "(reported)")


if __name__ == "__main__":
    standalone(run)
