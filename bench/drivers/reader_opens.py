"""Figure 12: the reader's CPU per source over the questions the engine asks
about it (what it holds, its tracks' first packets and cues, every cue), on
fragmented MP4s of many tiny fragments cut short (a recording that never
finished: no index at the end, so the demuxer parses every fragment when it
opens the file). One reader answers both sides; on the kept side each
source's questions come one after another, as the engine asks them, and the
reader answers them from one open; on the reopened side the questions take
turns between the sources, so each opens its file anew, as every question
did before the reader kept its file. Both sides must give the same answers.
12b: the longest silence of a reader scanning 3 GB of zeros inside one
packet (a damaged MKV), against the engine's 1.5 s."""

import json
import os
import struct
import subprocess
import time

import measure
from session import fail, standalone


def ask(reader, question, path, arguments=None):
    body = question.encode() + b"\0" + path.encode() + b"\0" + json.dumps(arguments or {}).encode()
    reader.stdin.write(struct.pack("<I", len(body)) + body)
    reader.stdin.flush()
    while True:
        head = reader.stdout.read(5)
        if len(head) < 5:
            fail(f"the reader ended on {question} {path}")
        text = reader.stdout.read(struct.unpack("<I", head[1:])[0])
        if head[:1] != b"R":
            return head[:1], text


def is_text(stream):
    return stream.get("type") == "subtitle"


def survey_arguments(facts):
    """The survey as the engine asks it (track_survey.cpp)."""
    listed_whole = facts["format"] == "avi" or facts["format"].startswith("mov,")
    packets_of, cues_of = [], []
    for stream in facts["streams"]:
        listed = max(stream.get("index_entries", 0), stream.get("frames", 0))
        if is_text(stream):
            cues_of.append(stream["index"])
        elif not (listed_whole and listed > 0):
            packets_of.append(stream["index"])
    return {"packets_of": packets_of, "cues_of": cues_of} if packets_of or cues_of else None


def engine_questions(reader, path, stage, state):
    """The engine's questions about PATH of one stage (0: what it holds, 1: the
    survey, 2: every cue of a sampled text track); their answers."""
    if stage == 0:
        kind, text = ask(reader, "source_facts", path)
        state[path] = json.loads(text) if kind == b"A" else None
        return [kind + text]
    facts = state.get(path)
    arguments = survey_arguments(facts) if facts else None
    if arguments is None:
        return []
    if stage == 1:
        kind, text = ask(reader, "survey", path, arguments)
        state[path + "#survey"] = json.loads(text) if kind == b"A" else None
        return [kind + text]
    survey = state.get(path + "#survey") or {"streams": []}
    sampled = [s["index"] for s in survey["streams"] if "cues" in s and not s.get("read_to_end")]
    if not sampled:
        return []
    kind, text = ask(reader, "cues", path, {"cues_of": sampled})
    return [kind + text]


def one_side(s, sources, kept):
    """The reader's CPU (s) and the answers, in a stable order, and the questions asked."""
    reader = subprocess.Popen([s.tool("video-converter-reader")], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    answers, state = {}, {}
    order = [(path, stage) for path in sources for stage in range(3)] if kept else \
        [(path, stage) for stage in range(3) for path in sources]
    for path, stage in order:
        answers.setdefault(path, []).extend(engine_questions(reader, path, stage, state))
    reader.stdin.close()
    _, status, usage = os.wait4(reader.pid, 0)
    reader.stdout.close()
    if status != 0:
        fail(f"the reader exited with status {status}")
    return usage.ru_utime + usage.ru_stime, [answers[path] for path in sources]


def cues_file(path, count):
    with open(path, "w") as out:
        for i in range(count):
            start = i * 500
            out.write(f"{i + 1}\n00:{start // 60000:02d}:{start // 1000 % 60:02d},{start % 1000:03d} --> "
                      f"00:{(start + 400) // 60000:02d}:{(start + 400) // 1000 % 60:02d},{(start + 400) % 1000:03d}"
                      f"\nCue {i + 1}\n\n")


def cut_fragmented(s, name, seconds):
    """Picture, sound and text in one fragment a picture, cut at 70 %: no index at the end."""
    whole, cut = s.work / f"{name}-whole.mp4", s.work / f"{name}.mp4"
    cues = s.work / f"{name}.srt"
    cues_file(cues, seconds * 2)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size=16x16:rate=100:duration={seconds}", "-f", "lavfi", "-i",
                    f"sine=duration={seconds}", "-i", str(cues), "-map", "0", "-map", "1", "-map", "2",
                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "1", "-c:a", "aac", "-c:s", "mov_text",
                    "-movflags", "frag_every_frame+empty_moov", str(whole)], check=True)
    data = whole.read_bytes()
    cut.write_bytes(data[:len(data) * 7 // 10])
    whole.unlink()
    return str(cut)


def zeros_after_a_cluster(s):
    whole, damaged = s.work / "zeros-whole.mkv", s.work / "zeros.mkv"
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=640x480:rate=25:duration=4", "-f", "lavfi", "-i", "sine=duration=4",
                    "-c:v", "libx264", "-c:a", "aac", str(whole)], check=True)
    damaged.write_bytes(whole.read_bytes()[:19 * 1024])
    os.truncate(damaged, 3 << 30)
    return str(damaged)


def longest_silence(s, path, watch):
    """The longest gap (s) between the reader's words over WATCH seconds of its
    first question about PATH, and how many words it said."""
    reader = subprocess.Popen([s.tool("video-converter-reader")], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    body = b"source_facts\0" + path.encode() + b"\0{}"
    start = last = time.monotonic()
    reader.stdin.write(struct.pack("<I", len(body)) + body)
    reader.stdin.flush()
    gaps, words = [], 0
    while time.monotonic() - start < watch:
        head = reader.stdout.read(5)
        if len(head) < 5:
            break
        reader.stdout.read(struct.unpack("<I", head[1:])[0])
        now = time.monotonic()
        gaps.append(now - last)
        last, words = now, words + 1
        if head[:1] != b"R":
            break
    s.end(reader, patience=5)
    return (max(gaps) if gaps else watch), words


def run(s):
    count, seconds, rounds = s.pick((2, 60, 2), (3, 200, 5))
    print(f"== 12. The reader's CPU per source over the engine's questions, {count} fragmented MP4s of"
          f" {seconds * 100} fragments cut at 70 %: each source's questions from one kept open, against each"
          f" question opening its file anew (the questions taking turns between the sources); {rounds} rounds")
    sources = [cut_fragmented(s, f"cut-{n}", seconds) for n in range(count)]
    sides = {"kept": [], "reopened": []}
    answers = {}
    for number, load, order in measure.rounds(rounds, "kept", "reopened"):
        line = []
        for side in order:
            cpu, said = one_side(s, sources, side == "kept")
            sides[side].append(cpu / count)
            answers[side] = said
            line.append(f"{side} {cpu / count:.3f} s")
        print(f"round {number} (load {load}): " + ", ".join(line), flush=True)
        if answers["kept"] != answers["reopened"]:
            fail("the kept open answered otherwise than opens anew")
    questions = sum(len(a) for a in answers["kept"]) / count
    print(f"questions per source: {questions:g}; the answers of both sides are the same")
    s.summary.compare_values("12 reader CPU per source (s)", "< 1 (reported)", measure.median,
                             sides["kept"], sides["reopened"])

    watch = s.pick(8, 30)
    print(f"== 12b. The longest silence of a reader scanning 3 GB of zeros inside one packet, over {watch} s")
    gap, words = longest_silence(s, zeros_after_a_cluster(s), watch)
    print(f"  -> {words} words, the longest silence {gap:.3f} s (the engine calls 1.5 s silent)")
    s.summary.row("12b longest silence while reading (s)", f"{gap:.3f}", "1.5", measure.ratio(gap, 1.5), "< 1")


if __name__ == "__main__":
    standalone(run)
