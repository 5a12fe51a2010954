"""Rounds, medians, ratios and the load line that every figure shares.

The machine the figures come from is small and shared: each figure runs its
sides in the same rounds, the first side rotating, and quotes medians, with
the one-minute load average beside every round and every row, since a ratio
means more beside how busy the machine was.
"""

import statistics


def load() -> str:
    """The one-minute load average, as the kernel prints it."""
    with open("/proc/loadavg", encoding="ascii") as loadavg:
        return loadavg.read().split()[0]


def loads() -> str:
    """The one-, five- and fifteen-minute load averages."""
    with open("/proc/loadavg", encoding="ascii") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def rounds(count: int, *sides: str):
    """Yields (round, load at its start, its sides in order) for rounds 1..count.

    The first side rotates from round to round, so that a drift in the
    machine's load does not always fall on the same side.
    """
    for number in range(1, count + 1):
        start = (number - 1) % len(sides)
        yield number, load(), sides[start:] + sides[:start]


def number(text) -> float | None:
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def show(value) -> str:
    """A figure as a person reads it: integers whole, others to 4 decimals at most."""
    if value is None:
        return "-"
    if float(value).is_integer():
        return str(int(value))
    return f"{value:.4f}".rstrip("0").rstrip(".")


def _values(values):
    return [v for v in (number(x) for x in values) if v is not None]


def median(values) -> str:
    found = _values(values)
    return show(statistics.median(found)) if found else "-"


def least(values) -> str:
    found = _values(values)
    return show(min(found)) if found else "-"


def worst(values) -> str:
    found = _values(values)
    return show(max(found)) if found else "-"


def over_rounds(key: str, values) -> str:
    """Over rounds: the worst of the worst values, the median of the others."""
    return worst(values) if "worst" in key else median(values)


def ratio(program, floor) -> str:
    p, f = number(program), number(floor)
    return f"{p / f:.3f}" if p is not None and f is not None and f > 0 else "0.000"


class Summary:
    """The rows printed at the end, each with the load when it was taken."""

    def __init__(self):
        self.rows = []

    def row(self, figure, program, floor, ratio_text, goal):
        self.rows.append(f"{figure:<36} {program:>15} {floor:>15} {ratio_text:>7} {load():>6}   {goal}")

    def compare(self, figure, program, floor, ratio_text, goal):
        print(f"  -> {figure}: program {program} | floor {floor} | ratio {ratio_text} (goal {goal})", flush=True)
        self.row(figure, program, floor, ratio_text, goal)

    def compare_values(self, figure, goal, statistic, program_values, floor_values):
        """Both sides by one statistic (median or least) of their rounds."""
        p, f = statistic(program_values), statistic(floor_values)
        self.compare(figure, p, f, ratio(p, f), goal)

    def print(self, heading):
        print(heading)
        print(f"{'figure':<36} {'program':>15} {'floor':>15} {'ratio':>7} {'load':>6}   goal")
        for line in self.rows:
            print(line)
