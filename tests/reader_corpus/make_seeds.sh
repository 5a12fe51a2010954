#!/usr/bin/env bash
# Recreates the reader's seed files (tests/reader_corpus/seeds) with the real
# ffmpeg from lavfi: one small file per container the engine meets, each with
# the tracks that lead the reader down its different paths (text subtitles,
# encrypted packets, fragments), and the damaged files that once made it slow
# or silent. Every file stays a few KB: the fuzzer starts from them, and the
# replay test asks each of them every question.
#
# Usage: tests/reader_corpus/make_seeds.sh [OUT_DIR]
set -euo pipefail
out=${1:-$(dirname "$0")/seeds}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Bit-exact where FFmpeg can be (no random IDs, no version strings), so that a
# rerun changes only what the encoders themselves vary.
ff() {
    ffmpeg -nostdin -hide_banner -loglevel error -y "${@:1:$#-1}" -fflags +bitexact \
        -flags +bitexact "${@: -1}"
}

# Half a second of a small picture and a quiet tone; the seeds need the
# containers' structures, not their pictures.
video=(-f lavfi -i "testsrc2=size=64x48:rate=10:duration=1")
audio=(-f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1")
cat >"$work/cues.srt" <<'SRT'
1
00:00:00,000 --> 00:00:00,400
First cue

2
00:00:00,500 --> 00:00:00,900
Zweiter Satz – ça va
SRT
h264=(-c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p)
aac=(-c:a aac -b:a 16k -ac 1)

ff "${video[@]}" "${audio[@]}" -i "$work/cues.srt" -map 0 -map 1 -map 2 "${h264[@]}" "${aac[@]}" \
    -c:s mov_text -metadata:s:s:0 language=eng "$out/mp4_text.mp4"
ff "${video[@]}" "${audio[@]}" -map 0 -map 1 "${h264[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov+default_base_moof "$out/fragmented.mp4"
ff "${video[@]}" "${audio[@]}" -i "$work/cues.srt" -i "$work/cues.srt" -map 0 -map 1 -map 2 -map 3 \
    "${h264[@]}" -c:a libopus -b:a 8k -ac 1 -c:s:0 srt -c:s:1 ass \
    -metadata:s:s:1 language=chi "$out/subtitles.mkv"
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -q:v 20 -c:a mp2 -b:a 32k -ac 1 -ar 16000 "$out/plain.avi"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a pcm_s16le -ac 1 "$out/plain.mov"
ff "${video[@]}" "${audio[@]}" -i "$work/cues.srt" -map 0 -map 1 -map 2 \
    -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 20k -c:a libopus -b:a 8k -ac 1 \
    -c:s webvtt "$out/result.webm"
ff "${video[@]}" "${audio[@]}" -c:v flv -q:v 20 -c:a aac -b:a 16k -ac 1 -ar 22050 "$out/plain.flv"
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -q:v 20 -c:a mp2 -b:a 32k -ac 1 -ar 16000 \
    -f vob "$out/programme.mpg"
ff "${video[@]}" "${audio[@]}" -c:v libtheora -q:v 1 -c:a libvorbis -q:a 0 -ac 1 "$out/plain.ogg"
# A TV recording whose pictures carry captions (ATSC A/53 in SEI messages, as
# broadcasters send them): x264 writes none from lavfi, so one caption pair
# goes in front of each picture's slice.
ff "${video[@]}" "${h264[@]}" -bsf:v h264_metadata=aud=insert -f h264 "$work/plain.h264"
python3 - "$work/plain.h264" "$work/captioned.h264" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
starts = [found.start() for found in re.finditer(b"\x00\x00\x01", data)]
payload = bytes([0xB5, 0x00, 0x31]) + b"GA94" + bytes([0x03, 0x41, 0xFF, 0xFC, 0xC8, 0xE9, 0xFF])
sei = bytes([0x06, 0x04, len(payload)]) + payload + bytes([0x80])
out = bytearray()
for at, end in zip(starts, starts[1:] + [len(data)]):
    unit = data[at + 3:end]
    if unit[0] & 0x1F in (1, 5):
        out += b"\x00\x00\x01" + sei
    out += b"\x00\x00\x01" + unit
open(sys.argv[2], "wb").write(out)
PY
ff -r 10 -f h264 -i "$work/captioned.h264" "${audio[@]}" -c:v copy "${aac[@]}" \
    -metadata service_name=Seed "$out/captions.ts"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -encryption_scheme cenc-aes-ctr \
    -encryption_key 00112233445566778899aabbccddeeff \
    -encryption_kid 0123456789abcdef0123456789abcdef "$out/encrypted.mp4"

# A recording cut before its index was whole: the moov, at the front, ends
# half-way.
ff "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -movflags +faststart "$work/whole.mp4"
moov_end=$(python3 - "$work/whole.mp4" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"moov":
        print(at + size // 2)
        break
    at += size
PY
)
head -c "$moov_end" "$work/whole.mp4" >"$out/damaged_truncated_moov.mp4"

# A fragmented MP4 whose fragments each claim ten million samples: FFmpeg
# makes room for them all before it finds the file too short, a second of
# CPU and over 100 MB at every open.
python3 - "$out/fragmented.mp4" "$out/damaged_slow_open_fragmented.mp4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
def walk(at, end):
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8:
            return
        if kind in (b"moof", b"traf"):
            walk(at + 8, at + size)
        elif kind == b"trun":
            struct.pack_into(">I", data, at + 12, 10_000_000)
        at += size
walk(0, len(data))
open(sys.argv[2], "wb").write(data)
PY

# The head of a real Matroska file: the replay test follows it with a
# sparse gigabyte of zeros, where one packet's read scans for many seconds.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" "${h264[@]}" "$work/long.mkv"
head -c 16384 "$work/long.mkv" >"$out/damaged_zeros_after.mkv.head"
