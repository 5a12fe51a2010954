#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch/progress_queue.h"

// What a real batch reported to the window, as bench/progress_recorder writes
// it down: after `#` comments, a line `sources N`, then one line per report,
// in the order they were made, and last the batch's end:
//
//   SECONDS duration SOURCE SECONDS   the source's duration became known
//   SECONDS start SOURCE              its encoder started
//   SECONDS encoded SOURCE SECONDS    its encoder reported a time
//   SECONDS finish SOURCE             it finished, however it ended
//   SECONDS end                       the batch was over
//
// SECONDS before the report's kind is the moment it was made, since the
// window's clock started; sources are numbered by their place in the
// selection, from 0.
struct ProgressSeries {
    enum class Kind { duration, start, encoded, finish };
    struct Report {
        double at;
        Kind kind;
        std::size_t source;
        double seconds;
    };

    std::size_t sources = 0;
    std::vector<Report> reports;
    double end = 0;

    // Throws std::runtime_error, naming the line, on anything else.
    static ProgressSeries read(const std::string& path);
};

// Replays `series` through a real progress queue at the window's poll pace,
// one poll every 100 ms from the start to the batch's end: before each, the
// reports made by then reach the queue, and `poll` gets what the window's
// poll would read then. finished: the files finished, as the bar counts them.
using SeriesPoll =
    std::function<void(double now, const MediaProgress& media, std::size_t finished)>;
void replay(const ProgressSeries& series, const SeriesPoll& poll);

// The percentage a caption reads ("已完成 42%，…"), or -1 where it shows none.
int percent_shown(const QString& caption);
