/*
 * Parses a recorded batch from text into a series of timed reports, then feeds those reports to a
 * progress queue on a simulated clock. Reading checks every source number against the declared
 * count, so the replay can index its per-source flags directly. No real time passes in a replay:
 * the caller's callback runs once per simulated poll, after the reports due by then.
 */
#include "progress_series.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kPollInterval = 0.1;

ProgressSeries::Kind kind_named(const std::string& name, const std::string& where) {
    if (name == "duration") {
        return ProgressSeries::Kind::duration;
    }
    if (name == "start") {
        return ProgressSeries::Kind::start;
    }
    if (name == "encoded") {
        return ProgressSeries::Kind::encoded;
    }
    if (name == "finish") {
        return ProgressSeries::Kind::finish;
    }
    throw std::runtime_error(where + ": no such report: " + name);
}

}  // namespace

ProgressSeries ProgressSeries::read(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error(path + ": cannot be read");
    }
    ProgressSeries series;
    bool ended = false;
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        // Skipped lines still count in `number`, so error messages match the file. They are also
        // allowed after the end line.
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (ended) {
            throw std::runtime_error(where + ": a report after the end");
        }
        std::istringstream fields(line);
        // Must come before the reports: the count is 0 until then, and the range check below would
        // reject any source.
        if (line.starts_with("sources ")) {
            std::string word;
            fields >> word >> series.sources;
            continue;
        }
        double at = 0;
        std::string name;
        if (!(fields >> at >> name)) {
            throw std::runtime_error(where + ": not a report: " + line);
        }
        // Taken before `kind_named`, which would throw on it: the end has no source and is not
        // stored as a report.
        if (name == "end") {
            series.end = at;
            ended = true;
            continue;
        }
        Report report{at, kind_named(name, where), 0, 0};
        fields >> report.source;
        if (report.kind == Kind::duration || report.kind == Kind::encoded) {
            fields >> report.seconds;
        }
        // A failed extraction leaves the stream failed, so this one test covers both the source
        // and the seconds.
        if (!fields || report.source >= series.sources) {
            throw std::runtime_error(where + ": not a report: " + line);
        }
        series.reports.push_back(report);
    }
    if (!ended) {
        throw std::runtime_error(path + ": the batch's end is missing");
    }
    return series;
}

void replay(const ProgressSeries& series, const SeriesPoll& poll) {
    ProgressQueue queue;
    queue.start_media(series.sources);
    std::vector<bool> finished(series.sources, false);
    std::size_t in_order = 0;
    auto next = series.reports.begin();
    // Counted in polls, so that no rounding drifts the poll times.
    for (long tick = 0; static_cast<double>(tick) * kPollInterval < series.end; ++tick) {
        const double now = static_cast<double>(tick) * kPollInterval;
        // `next` carries over between polls, so a report is delivered once. The loop stops at the
        // first later report and so relies on time order. With an end at 0.25, polls run at 0, 0.1
        // and 0.2, and a report at 0.22 never reaches the queue.
        for (; next != series.reports.end() && next->at <= now; ++next) {
            switch (next->kind) {
                case ProgressSeries::Kind::duration:
                    queue.set_duration(next->source, next->seconds);
                    break;
                case ProgressSeries::Kind::start:
                    queue.start_encoding(next->source);
                    break;
                case ProgressSeries::Kind::encoded:
                    queue.set_encoded(next->source, next->seconds);
                    break;
                case ProgressSeries::Kind::finish:
                    queue.finish_media(next->source);
                    finished[next->source] = true;
                    break;
            }
        }
        // Counts only the unbroken run of finished sources from 0: with 0 and 2 finished it is 1,
        // and once 1 finishes it jumps to 3.
        while (in_order < finished.size() && finished[in_order]) {
            ++in_order;
        }
        poll(now, queue.media_progress(), in_order);
    }
}

int percent_shown(const QString& caption) {
    const qsizetype sign = caption.indexOf(QLatin1Char('%'));
    if (sign < 0) {
        return -1;
    }
    // Walks back from the first percent sign over the digits before it: in "已完成 42%" the sign is
    // at 6, `digits` stops at 4, and the two characters between give 42.
    qsizetype digits = sign;
    while (digits > 0 && caption[digits - 1].isDigit()) {
        --digits;
    }
    return caption.mid(digits, sign - digits).toInt();
}
