#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "opened_file.h"
#include "reader_protocol.h"

// The file the reader opened last, kept open for the next question about it:
// opening costs the most of a question (a fragmented MP4's every fragment is
// parsed then), and a source's questions come one after another. A kept file
// is read again from its start, and answers exactly as one opened anew; where
// it cannot (it changed on disk, its demuxer does not land on the same first
// packet), it is opened anew.
class KeptSource {
public:
    // The file to answer `question` about `path` from, at its start. Null,
    // with `error` set, when FFmpeg cannot open it; then nothing is kept.
    OpenedFile* open(reader_protocol::Question question, const std::string& path,
                     std::string& error);

    // Lets the file go: a reader that waits long holds no file open.
    void close();
    bool holds_file() const { return file_ != nullptr; }

private:
    bool reusable_for(reader_protocol::Question question, const std::string& path) const;

    std::unique_ptr<OpenedFile> file_;
    std::string path_;
    struct stat identity_ {};
};
