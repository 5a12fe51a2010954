"""Runs the figures named (0 to 13, all when none is) in one run, then prints
the summary of all their rows. bench/run.sh installs what is missing and
hands over to this; each driver also runs alone, as
`python3 bench/drivers/NAME.py [--quick]`."""

import argparse
import importlib

from session import run_figures

FIGURES = {
    0: "same_vectors", 1: "real_batch", 2: "dispatch", 3: "scale", 4: "window_start", 5: "gui_latency",
    6: "colour_paths", 7: "memory", 8: "time_left", 9: "short_clips", 10: "camera_medium", 11: "helpers_cpu",
    12: "reader_opens", 13: "silent_source",
}


def figure_number(text: str) -> int:
    if not text.isdigit() or int(text) not in FIGURES:
        raise argparse.ArgumentTypeError(f"no figure {text!r}: the figures are 0 to {max(FIGURES)}")
    return int(text)


def main():
    parser = argparse.ArgumentParser(prog="bench/run.sh", usage="%(prog)s [--quick] [figure number...]")
    parser.add_argument("--quick", action="store_true", help="smaller batches and fewer rounds, to try the set-up")
    parser.add_argument("figures", nargs="*", type=figure_number, metavar="figure",
                        help="only the figures named (0 to 13)")
    arguments = parser.parse_args()
    figures = arguments.figures or sorted(FIGURES)
    run_figures([importlib.import_module(FIGURES[n]).run for n in figures], arguments.quick)


if __name__ == "__main__":
    main()
