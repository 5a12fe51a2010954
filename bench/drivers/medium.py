"""A slow medium (slow_medium.cpp), preloaded into every process of a side:
reads of the files named are paced to one rate for all of them together, and
each process's start, opens, reads and CPU at exit are logged. Figures 10
and 11 read that log."""

import os
from collections import defaultdict

RATE = 25_000_000


def medium_env(session, log, files, rate=RATE) -> dict:
    return {**os.environ, "LD_PRELOAD": session.tool("libslow_medium.so"), "BENCH_MEDIUM_FILES": ":".join(files),
            "BENCH_MEDIUM_RATE": str(rate), "BENCH_MEDIUM_STATE": f"{log}.state", "BENCH_MEDIUM_LOG": str(log)}


def events(log):
    """The log's lines: event, ns, pid, the process's name, then the source's
    place in the list and a value where the event has them."""
    try:
        text = open(log, errors="replace").read()
    except FileNotFoundError:
        return []
    return [line.split() for line in text.splitlines() if line]


def encoders_started(log) -> int:
    """Sources that an ffmpeg has opened."""
    return len({e[4] for e in events(log) if e[0] == "open" and e[3] == "ffmpeg"})


def summary(log, start_ns: int, count: int, rate=RATE) -> dict:
    """Per source (its place in the list): the encoder's pid (the first ffmpeg
    that opened it), when that process started and first read the source, and
    the bytes of the source read by then by anyone, in s from START_NS; then
    the CPU of every process that exited, by name, with the encoders apart."""
    started, encoder, first_read, reads, cpu = {}, {}, {}, [], {}
    for e in events(log):
        kind, ns, pid, name = e[0], int(e[1]), e[2], e[3]
        if kind == "start":
            started[pid, name] = ns
        elif kind == "open" and name == "ffmpeg" and e[4] not in encoder:
            encoder[e[4]] = pid
        elif kind == "read":
            reads.append((ns, pid, e[4], int(e[5])))
            if encoder.get(e[4]) == pid and e[4] not in first_read:
                first_read[e[4]] = ns
        elif kind == "exit":
            cpu[pid] = (name, int(e[4]))
    out, encoder_pids, starts = {}, set(), []
    for i in map(str, range(count)):
        if i not in encoder:
            out[f"encoder_{i}_start_s"] = "none"
            continue
        at = started.get((encoder[i], "ffmpeg"), 0)
        out[f"encoder_{i}_start_s"] = f"{(at - start_ns) / 1e9:.3f}"
        out[f"encoder_{i}_first_read_s"] = f"{(first_read.get(i, 0) - start_ns) / 1e9:.3f}"
        out[f"encoder_{i}_bytes_before"] = sum(b for ns, _, f, b in reads if f == i and ns < at)
        encoder_pids.add(encoder[i])
        starts.append(at)
    helpers = defaultdict(lambda: [0, 0])
    out["encoders_cpu_us"] = 0
    for pid, (name, used) in cpu.items():
        if pid in encoder_pids:
            out["encoders_cpu_us"] += used
        else:
            helpers[name][0] += used
            helpers[name][1] += 1
    out["helpers"] = dict(helpers)
    if starts:
        # Bytes of all sources read before the first encoder started; what the
        # medium really served until the last one started, from the start of
        # its first read.
        out["bytes_before_first_encoder"] = sum(b for ns, _, _, b in reads if ns < min(starts))
        served = [(ns, b) for ns, _, _, b in reads if ns < max(starts)]
        if served:
            first = min(ns - b / rate * 1e9 for ns, b in served)
            last = max(ns for ns, _ in served)
            if last > first:
                out["served_mb_s"] = f"{sum(b for _, b in served) / 1e6 / ((last - first) / 1e9):.1f}"
    return out


def helpers_cpu_us(out: dict, leave_out=("batch_driver", "xargs", "nice")) -> int:
    """The CPU of every helper process, those named aside."""
    return sum(used for name, (used, _) in out["helpers"].items() if name not in leave_out)


def helper_names(out: dict, leave_out=("batch_driver", "xargs", "nice")) -> str:
    return ",".join(f"{name} x{n}" for name, (_, n) in sorted(out["helpers"].items()) if name not in leave_out)
