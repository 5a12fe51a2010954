#pragma once

#include <QString>

#include "convert/job/job_outcome.h"

// What became of a batch's files in one line, e.g. "已转换 3 个，跳过 1 个，失败 2 个。":
// the converted files always, so that a batch that converted nothing says so;
// every other outcome only when it occurred.
QString counts_line(const BatchOutcomes& outcomes);
