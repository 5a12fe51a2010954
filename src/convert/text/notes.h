#pragma once

#include <string>

#include "convert/text/message.h"

// What a person should know about a result that is not what they might
// expect: tracks left out or changed.
namespace notes {

Message picture_subtitles_left_out(int tracks);
Message unknown_subtitles_left_out(int tracks);
// `track` counts the source's audio tracks from 1.
Message audio_mixed_down(int track, int channels);
// A .webm source maps to its own path, so it is always skipped.
Message already_webm();

// Tracks the source lists but does not really have. `track` counts the
// source's audio (or subtitle) tracks from 1; `format` is the track's codec
// tag ("apac"), empty where it has none.
Message audio_left_out_empty(int track);
Message audio_left_out_undecodable(int track, const std::string& format);
Message subtitle_left_out_empty(int track);
// Cues whose text ffmpeg cannot turn into UTF-8: not in UTF-8, and in no
// encoding that could be recognised or that ffmpeg can convert. A track none
// of whose cues can be read is left out whole.
Message subtitle_cues_unreadable(int track, int unreadable, int cues);

// One programme of a recording with several, by its place among them (from
// 1) and its service name, empty where it has none.
Message programme_left_out(int programme, const std::string& name);
// Another video track than the film, a preview or a thumbnail track say: its
// size, and its frame count where it states one (0 where not).
Message video_left_out(int track, int width, int height, long long frames, int film);
// Closed captions carried inside the film's pictures (EIA-608/CEA-708), which
// the result does not hold.
Message closed_captions_lost();
// The same captions, kept as a text track of the result.
Message closed_captions_kept();

// A source of the batch whose result's name another source of the same
// batch (`taken_by`, its path) had already used: same.mp4 and same.mkv both
// make same.webm. `result_name` is the result's file name.
Message result_name_taken(const std::string& result_name, const std::string& taken_by);
// A source that converts though ffmpeg could not decode all of it: the
// result holds what could be decoded. `pictures` and `of` count the film's
// pictures that were encoded and that the source states (0: not stated).
Message source_damaged_converted(long long pictures, long long of);

}  // namespace notes
