#pragma once

#include <QString>
#include <cstddef>

#include "convert/job/job_outcome.h"

// What became of a batch's files in one line, e.g. "已转换 3 个，跳过 1 个，失败 2 个。":
// the converted files always, so that a batch that converted nothing says so;
// every other outcome only when it occurred.
QString counts_line(const BatchOutcomes& outcomes);

// How a batch ended, which the box's headline and icon, the notification and
// the caption tell alike: a stop is told as such, whatever else happened;
// otherwise the files that failed or could not be processed, if any.
struct BatchEnding {
    bool stopped = false;
    std::size_t failed = 0;
};
BatchEnding batch_ending(const BatchOutcomes& outcomes);

// E.g. "转换已结束，2 个文件未能转换".
QString ending_headline(const BatchEnding& ending);
// The notification's summary, e.g. "2 个视频未能转换".
QString ending_notice(const BatchEnding& ending);
