#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "convert/job/encoder_run.h"
#include "convert/plan/encoder_plan.h"
#include "convert/probe/source_probe_result.h"
#include "convert/probe/source_reader.h"
#include "convert/probe/stated_length.h"
#include "convert/publish/staged_result.h"

// The files of one encoder run as ffmpeg was given them: the source, which
// ffmpeg names at the start of its lines about reading it, and the staged
// result, which it names in its lines about writing it.
struct RunPaths {
    std::string input;
    std::string output;
};

// Everything a finished encoder run is judged by, gathered once, after the
// encoder has ended, by gather_run_facts and nowhere else. The verdict
// (decide_verdict) reads nothing but this record, so that what decides a
// file is one page of facts that no byte of the source can write. ffmpeg's
// own words are in it too, but only to choose the words of a reason.
struct RunFacts {
    // How the encoder ended: its wait status, an exit status or a signal.
    int wait_status = 0;
    // The batch's stop had reached the encoders when this one ended.
    bool stopped = false;
    // The bytes ffmpeg last reported its output holds (its last
    // "total_size", which comes after anything it echoes); none when it
    // reported none.
    std::optional<std::uintmax_t> reported_bytes;
    // The film's pictures ffmpeg last reported encoding (its last "frame="),
    // and those the source states it holds (0 where it states none).
    std::optional<long long> reported_frames;
    long long stated_frames = 0;
    // The film's stream index in the source; none without a probed film.
    std::optional<int> film_stream;
    // The names that ffmpeg's film decoder ("h264") and the source's demuxer
    // ("matroska,webm") give their lines; empty where not probed.
    std::string film_codec;
    std::string source_format;
    // The staged result's size on the disk; none where it cannot be examined.
    std::optional<std::uintmax_t> stored_bytes;
    // The file system holding the result had not a block left for this
    // process: the blocks reserved for the administrator count only for
    // root, who may write them.
    bool no_room_left = false;
    // The result's own length, measured by the reader from its header after
    // a run that exited with 0 where the source states its length or the
    // disk reads full; none where it was not or could not be measured, which
    // is no sign of a cut.
    std::optional<double> result_seconds;
    // What the tracks the plan keeps state of their length.
    StatedLength stated;
    // Why the result's data could not be made durable after a run that
    // exited with 0; empty when it was, or was not tried.
    std::error_code flush_error;
    // The source begins as an MP4 or a QuickTime file does (its first box
    // is "ftyp", "wide" or "mdat"): what tells a recording cut off before its
    // index from a file that is no video at all, which ffmpeg's MP4 reader
    // meets with the same words. It chooses words only.
    bool starts_as_mp4 = false;
    // ffmpeg's last lines that are not progress reports, and the paths it
    // names in them.
    std::vector<std::string> tail;
    RunPaths paths;

    bool exited_with_success() const;
};

// Reads the facts of a run that has ended: the disk's (the staged file's size,
// the room left), the reader's measure of the result, and the data's flush,
// the last two only after a run that exited with 0. A run cut short by the
// batch's stop is judged by nothing else, so nothing else is read for it.
RunFacts gather_run_facts(const EncoderRun& run, bool stopped, const RunPaths& paths,
                          const SourceProbe* probe, const EncoderPlan& plan, SourceReader& reader,
                          StagedResult& staged);
