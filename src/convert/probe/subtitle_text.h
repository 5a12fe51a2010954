#pragma once

#include <string>
#include <string_view>
#include <vector>

// What ffmpeg will make of a text subtitle track, found from its packets.
// ffmpeg takes subtitle text as UTF-8 and drops every cue that is not; told
// the track's encoding (-sub_charenc, one per stream), it converts each cue
// with iconv first, and drops a cue that iconv refuses.
struct SubtitleText {
    // The encoding to give ffmpeg, as iconv names it; empty where the text is
    // UTF-8 already, or where no encoding could be found that ffmpeg can use.
    std::string encoding;
    int cues = 0;        // packets that hold any text
    int unreadable = 0;  // cues that will still not come through
    // Only the track's first cues were read, enough to tell the encoding:
    // the counts above are theirs, not the whole track's.
    bool sampled = false;
    friend bool operator==(const SubtitleText&, const SubtitleText&) = default;
};

// Whether a subtitle codec's packets hold the cue's text itself, which
// ffmpeg's decoder checks, and converts where told to. mov_text holds it
// after a two-byte length, and is never converted.
bool subtitle_packets_are_text(std::string_view codec);

// What ffmpeg makes of a track whose packets' payloads are these: the text of
// a track that is not all UTF-8 is taken to be in the encoding uchardet
// recognises in all of it together, and each cue is tried with iconv as
// ffmpeg will try it.
SubtitleText read_subtitle_text(const std::vector<std::string>& packets, bool mov_text);

// How many of a whole track's cues ffmpeg will drop when it is told
// `encoding` (none: the text is taken as UTF-8), with the encoding as given.
SubtitleText count_unreadable_cues(const std::vector<std::string>& packets, bool mov_text,
                                   const std::string& encoding);

// The encoding of a text that is not UTF-8, by uchardet, as iconv (and so
// ffmpeg) names it. A legacy name gives the superset that Windows wrote and
// browsers read under it: ISO-8859-1 gives WINDOWS-1252, GB2312 and GBK give
// GB18030, BIG5 gives CP950, SHIFT_JIS gives CP932, EUC-KR gives CP949.
// Empty where nothing is recognised, or the text reads as UTF-8 or ASCII.
std::string detect_encoding(std::string_view text);
