"""The inputs that several figures share, all made here with ffmpeg's lavfi
sources: empty sources for the instant encoder, and H.264/AAC clips tagged
BT.709 (so that each job's probe keeps the common case's vector, and the
program and the floor encode alike)."""

import shutil
import subprocess
from pathlib import Path

BT709 = ["-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"]


def ffmpeg(*arguments, nice=None):
    command = ["ffmpeg", "-v", "error", "-nostdin", "-y", *arguments]
    subprocess.run((["nice", "-n", str(nice)] if nice is not None else []) + command, check=True)


def make_clip(path: Path, size: str, seconds) -> Path:
    """An H.264/AAC clip with BT.709 tags, as a phone or a camera writes them."""
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={seconds}",
           "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
           *BT709, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", str(path))
    return Path(path)


def listing_of(folder: Path, pattern: str) -> Path:
    """FOLDER.list naming the files of FOLDER that match, sorted."""
    listing = Path(f"{folder}.list")
    listing.write_text("".join(f"{path}\n" for path in sorted(Path(folder).glob(pattern))))
    return listing


def make_sources(folder: Path, count: int) -> Path:
    """COUNT empty .mp4 files and FOLDER.list naming them."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    names = [folder / f"source_{i:05d}.mp4" for i in range(1, count + 1)]
    for name in names:
        name.touch()
    listing = Path(f"{folder}.list")
    listing.write_text("".join(f"{name}\n" for name in names))
    return listing


def make_clip_set(folder: Path, count: int, size: str, seconds) -> Path:
    """COUNT copies of one clip, each a file of its own, and FOLDER.list."""
    listing = Path(f"{folder}.list")
    if listing.exists() and listing.stat().st_size:
        return listing
    Path(folder).mkdir(parents=True, exist_ok=True)
    first = make_clip(Path(folder) / "clip_001.mp4", size, seconds)
    for i in range(2, count + 1):
        shutil.copy(first, Path(folder) / f"clip_{i:03d}.mp4")
    return listing_of(folder, "clip_*.mp4")


def batch_clips(session) -> Path:
    """Figures 1 and 11's batch: 8 clips of 3 s at 640 x 360 (quick: 4 of 1 s)."""
    count, seconds = session.pick((4, 1), (8, 3))
    return make_clip_set(session.work / "batch", count, "640x360", seconds)


def short_clips(session) -> Path:
    """Figure 9's batch: many clips of 1 s at 320 x 240."""
    return make_clip_set(session.work / "short", session.pick(20, 100), "320x240", 1)


def distinct_clips(session) -> Path:
    """A few different clips of 1 s at 320 x 240, for figure 5 to copy from."""
    folder = session.work / "clips"
    listing = Path(f"{folder}.list")
    if listing.exists():
        return listing
    folder.mkdir()
    for i in range(1, session.pick(4, 8) + 1):
        make_clip(folder / f"clip_{i:03d}.mp4", "320x240", 1)
    return listing_of(folder, "clip_*.mp4")
