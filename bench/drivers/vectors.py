"""A job's two vectors for one source, exactly as the engine builds them.

The probe, and the encoder of the common case (what a job runs for a BT.709
progressive 8-bit 4:2:0 source with at most one plain audio track, or when
the probe fails), writing the hidden file that the job publishes as the
result once the encoder has succeeded. The floor runs these very vectors, so
any change to the engine's must be made here too: figure 0 and the checks of
figures 1, 9 and 10 stop the bench when the two differ.
"""

from pathlib import Path

PROBE_ENTRIES = (
    "stream=index,codec_type,codec_name,width,height,pix_fmt,field_order,color_range,color_space,"
    "color_transfer,color_primaries,channels,channel_layout:stream_disposition=attached_pic:"
    "stream_tags=language:stream_side_data_list:frame=stream_index,interlaced_frame,top_field_first:"
    "frame_side_data_list:format=duration,start_time,format_name:stream=start_time,duration,nb_frames,"
    "avg_frame_rate:stream_tags=DURATION,DURATION-eng:stream=codec_tag_string,sample_rate:"
    "program_tags=service_name:program_stream=index")


def staged_path(source: str) -> str:
    folder, _, name = source.rpartition("/")
    stem = name.rsplit(".", 1)[0] if "." in name else name
    return f"{folder}/.{stem}.webm.partial-0"


def probe_vector(source: str) -> list[str]:
    return ["ffprobe", "-v", "quiet", "-of", "json", "-read_intervals", "%+#1", "-show_entries",
            PROBE_ENTRIES, "-i", source]


def encoder_vector(source: str) -> list[str]:
    return ["ffmpeg", "-y", "-i", source, "-c:v", "libvpx-vp9", "-crf", "15", "-b:v", "0", "-row-mt", "1",
            "-cpu-used", "2", "-threads", "8", "-slices", "8", "-tile-columns", "4", "-frame-parallel", "1",
            "-c:a", "libopus", "-b:a", "192k", "-vbr", "on", "-vf", "scale=iw:ih:flags=lanczos", "-progress",
            "-", "-loglevel", "level+error", "-color_primaries", "bt709", "-colorspace", "bt709",
            "-color_trc", "bt709", "-auto-alt-ref", "0", "-map_metadata", "0", "-f", "webm",
            staged_path(source)]


def nul_joined(vector: list[str]) -> bytes:
    """A vector as the tools write it: NUL after each argument."""
    return b"".join(argument.encode() + b"\0" for argument in vector)


PROBE_ARGUMENTS = len(probe_vector("x"))
ENCODER_ARGUMENTS = len(encoder_vector("x"))


def sources(listing: Path) -> list[str]:
    return [line for line in Path(listing).read_text().splitlines() if line]


def write_alone(listing: Path, out: Path, vector) -> Path:
    """The vectors of every source without the program's name, for xargs to
    run the program with: the floor's ffmpeg as a person would run it, no
    probe; or the probes alone."""
    Path(out).write_bytes(b"".join(nul_joined(vector(source)[1:]) for source in sources(listing)))
    return Path(out)
