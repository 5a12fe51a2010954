#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/io/output_tail.h"

// The last of ffmpeg's own lines, without the records in which it echoes
// bytes of the source. A subtitle cue that cannot be recoded is printed raw
// inside one error record, line breaks included:
//   [srt @ 0x5] [error] Unable to recode subtitle event "<the cue>" from GB18030 to UTF-8
// and a cue can hold anything, ffmpeg's own lines and that record's end among
// them. So every line from a record's start to the last line that could end
// one is dropped: the cue's own end comes after anything it holds. A record
// still open when the output ends (ffmpeg cuts a record at 64 KiB) takes
// everything after its start with it.
class OwnLines {
public:
    void add(std::string_view line);
    std::vector<std::string> lines() const;

private:
    OutputTail before_;    // lines before any echo
    OutputTail after_;     // lines after the last record's end, so far
    bool echoed_ = false;  // a record has started
    bool open_ = false;    // and no line that could end it has come since
};
