"""Figure 3: scale. One batch of 10,000 empty sources with the instant fake
encoder, every 7th result already there: memory per file, descriptors,
threads, children and zombies before and after, and one result line for
every source."""

import inputs
import sides
from session import standalone, value


def run(s):
    files = s.pick(2000, 10000)
    print(f"== 3. Scale: {files} files, instant fake encoder, every 7th result already there")
    listing = inputs.make_sources(s.work / "scale", files)
    for i, source in enumerate(listing.read_text().splitlines(), 1):
        if i % 7 == 0:
            open(source[: -len(".mp4")] + ".webm", "w").close()
    r, console = s.work / "scale.report", s.work / "scale.console"
    sides.program_batch(s, listing, r, console, env=s.fake_env())

    def v(key):
        return value(r, key)

    print(f"wall {v('wall_s')} s, own CPU {v('cpu_us_per_file')} us/file, events 1..n then the marker:"
          f" {v('events_in_order')}")
    print(f"RSS (KiB): before {v('rss_before_kib')}, at file {files // 10} {v('rss_at_tenth_kib')},"
          f" after {v('rss_after_kib')}, peak {v('peak_rss_kib')}")
    print(f"RSS growth: {v('rss_growth_b_per_file')} bytes per file (largest RSS during the batch"
          f" {v('largest_rss_kib')} KiB over the idle window, per file); slope from file {files // 10} to the"
          f" end: {v('rss_slope_b_per_file')} bytes per file")
    print(f"open fds: before {v('fds_before')}, after {v('fds_after')}; threads: before {v('threads_before')},"
          f" after {v('threads_after')}")
    print(f"child processes: before {v('children_before')}, after {v('children_after')},"
          f" zombies after {v('zombies_after')}")
    results = sides.result_lines(listing, console)
    print(f"results: {results}")
    row = s.summary.row
    row("3 RSS growth (bytes/file)", v("rss_growth_b_per_file"), "", "", "<= 2048")
    row("3 RSS slope after set-up (bytes/file)", v("rss_slope_b_per_file"), "", "", "(reported)")
    row("3 peak RSS (KiB)", v("peak_rss_kib"), "", "", "(reported)")
    row("3 fds, before -> after", f"{v('fds_before')} -> {v('fds_after')}", "", "", "unchanged")
    row("3 children, before -> after", f"{v('children_before')} -> {v('children_after')}", "", "",
        f"unchanged, zombies: {v('zombies_after')}")
    words = results.split()
    row("3 sources with one result line", f"{words[2]} of {words[0]}", "", "", "every one")


if __name__ == "__main__":
    standalone(run)
