"""Figure 9: many short clips, where the program's cost per file weighs most:
100 clips of 1 s (320 x 240) through the program against xargs -P POOL
nice -n 10 ffmpeg with the same vectors."""

import inputs
from real_batch import real_batch_figure
from session import standalone


def run(s):
    count = s.pick(20, 100)
    print(f"== 9. Many short clips: {count} clips of 1 s (320 x 240), this program against"
          f" xargs -P {s.pool_size} nice -n 10 ffmpeg with the same vectors")
    real_batch_figure(s, 9, 1.08, inputs.short_clips(s), 2, "program", "nice")


if __name__ == "__main__":
    standalone(run)
