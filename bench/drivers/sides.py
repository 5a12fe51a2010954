"""The two sides of a batch figure: the program's engine, driven by
batch_driver, and xargs running the same vectors; and the check that every
source got exactly one result line."""

import os
import re
import subprocess
import sys
import time
from pathlib import Path

from session import fail, value


def program_batch(session, listing: Path, report: Path, console: Path, env=None) -> str:
    """Runs the batch through this program's engine; returns its wall time."""
    with open(console, "w") as out:
        done = subprocess.run([session.tool("batch_driver"), str(listing), str(report)],
                              stdout=out, stderr=subprocess.STDOUT, env=env)
    if done.returncode != 0:
        sys.stderr.write(Path(report).read_text(errors="replace") if Path(report).exists() else "")
        fail("batch_driver failed; its report is above")
    return value(report, "wall_s")


def xargs_batch(session, vectors: Path, log: Path, count: int, command: list[str], parallel=None, env=None):
    """Runs vectors through xargs, COUNT arguments a job, with the pool's
    parallelism unless told otherwise; returns (wall seconds, CPU seconds of
    xargs and all its children). A job that failed would make the floor look
    cheaper than it is, so it stops the bench."""
    start = time.monotonic()
    with open(vectors, "rb") as given, open(log, "w") as out:
        process = subprocess.Popen(
            ["xargs", "-0", "-n", str(count), "-P", str(parallel or session.pool_size), *command],
            stdin=given, stdout=out, stderr=subprocess.STDOUT, env=env)
        # wait4 hands over the CPU of xargs with every child it waited for.
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    if process.returncode != 0:
        tail = "".join(Path(log).read_text(errors="replace").splitlines(keepends=True)[-5:])
        fail(f"xargs {' '.join(command)} failed; the end of its log:\n{tail}")
    return f"{wall:.3f}", f"{usage.ru_utime + usage.ru_stime:.2f}"


def _stem(path: str) -> str:
    return re.sub(r"\.[^./]*$", "", path)


def result_lines(listing: Path, console: Path) -> str:
    """Every source must have exactly one result line on the console. Completed
    and skipped lines name the result, failed and error lines the source."""
    want = {_stem(line) for line in Path(listing).read_text().splitlines() if line}
    seen: dict[str, int] = {}
    kinds = dict.fromkeys(("completed", "skipped", "failed", "error"), 0)

    def note(kind, path):
        kinds[kind] += 1
        seen[_stem(path)] = seen.get(_stem(path), 0) + 1

    for line in re.split(r"[\r\n]", Path(console).read_text(errors="replace")):
        if "Completed: " in line:
            note("completed", line.split("Completed: ", 1)[1])
        if line.startswith("Skipped existing: "):
            note("skipped", line[len("Skipped existing: "):])
        if "Failed: " in line:
            note("failed", line.split("Failed: ", 1)[1])
        if "Error processing " in line:
            note("error", line.split("Error processing ", 1)[1].split(": ", 1)[0])
    once = sum(1 for s in want if seen.get(s) == 1)
    missing = sum(1 for s in want if not seen.get(s))
    stray = sum(1 for s in seen if s not in want)
    return (f"{len(want)} sources, {once} with exactly one result line, {missing} with none, "
            f"{len(want) - once - missing} with several, {stray} stray (completed {kinds['completed']}, "
            f"skipped {kinds['skipped']}, failed {kinds['failed']}, error {kinds['error']})")


def remove_results(folder: Path):
    """What a side left beside the sources, so that the next side finds none."""
    for path in Path(folder).iterdir():
        if path.name.endswith(".webm") or ".partial-" in path.name:
            path.unlink()
