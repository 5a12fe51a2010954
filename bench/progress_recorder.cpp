// Records what a real batch tells the window about its media time, as a
// series that the caption's estimate can be replayed on: every report of a
// source's duration, of its encoder's start, of its encoded time and of its
// end, each with the moment it was made, then the batch's end.
//
//   progress_recorder LIST SERIES [NOTE]
//
// Runs the batch through the real engine (ConversionBatch with this machine's
// pool), as the window's batch thread does. The reports are caught by
// wrapping the progress queue's calls at link time (see CMakeLists.txt), so
// the engine is linked unchanged; they are kept in memory and written once the
// batch is over, so that recording costs the measured machine nothing but a
// clock read and a push per report. The main thread drains the queue's counts
// every 100 ms, as the window's poll does. NOTE goes into the series' header.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch/conversion_batch.h"
#include "convert/batch/pool_size.h"
#include "source_list.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Report {
    Clock::time_point at;
    const char* kind;
    std::size_t source;
    double value;
};

std::mutex reports_mutex;
std::vector<Report> reports;
std::size_t sources_started = 0;

void note(const char* kind, std::size_t source, double value) {
    const Clock::time_point at = Clock::now();
    std::lock_guard lock(reports_mutex);
    reports.push_back({at, kind, source, value});
}

}  // namespace

extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
void __real__ZN13ProgressQueue11start_mediaEm(ProgressQueue* queue, std::size_t sources);
void __real__ZN13ProgressQueue12set_durationEmd(ProgressQueue* queue, std::size_t source,
                                                double seconds);
void __real__ZN13ProgressQueue14start_encodingEm(ProgressQueue* queue, std::size_t source);
void __real__ZN13ProgressQueue11set_encodedEmd(ProgressQueue* queue, std::size_t source,
                                               double seconds);
void __real__ZN13ProgressQueue12finish_mediaEm(ProgressQueue* queue, std::size_t source);

void __wrap__ZN13ProgressQueue11start_mediaEm(ProgressQueue* queue, std::size_t sources) {
    sources_started = sources;
    __real__ZN13ProgressQueue11start_mediaEm(queue, sources);
}
void __wrap__ZN13ProgressQueue12set_durationEmd(ProgressQueue* queue, std::size_t source,
                                                double seconds) {
    note("duration", source, seconds);
    __real__ZN13ProgressQueue12set_durationEmd(queue, source, seconds);
}
void __wrap__ZN13ProgressQueue14start_encodingEm(ProgressQueue* queue, std::size_t source) {
    note("start", source, 0);
    __real__ZN13ProgressQueue14start_encodingEm(queue, source);
}
void __wrap__ZN13ProgressQueue11set_encodedEmd(ProgressQueue* queue, std::size_t source,
                                               double seconds) {
    note("encoded", source, seconds);
    __real__ZN13ProgressQueue11set_encodedEmd(queue, source, seconds);
}
void __wrap__ZN13ProgressQueue12finish_mediaEm(ProgressQueue* queue, std::size_t source) {
    note("finish", source, 0);
    __real__ZN13ProgressQueue12finish_mediaEm(queue, source);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s LIST SERIES [NOTE]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> sources = read_source_list(argv[1]);
    const std::size_t pool = pool_size(logical_processors());
    ProgressQueue progress_queue;
    // The window starts its clock just before it makes the batch.
    const Clock::time_point start = Clock::now();
    ConversionBatch conversion(sources, pool, progress_queue);
    Clock::time_point end;
    std::thread batch([&] {
        conversion.run(
            [&](const std::string& input_path) { return conversion.convert(input_path); });
        end = Clock::now();
    });
    for (;;) {
        bool over = false;
        while (const std::optional<ProgressEvent> event = progress_queue.take()) {
            over = over || event->is_end_of_batch();
        }
        if (over) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    batch.join();

    const auto seconds = [&](Clock::time_point at) {
        return std::chrono::duration<double>(at - start).count();
    };
    std::ofstream series(argv[2]);
    series << "# Reports of a real batch to the window: seconds since its start, what, source, "
              "value.\n";
    if (argc == 4) {
        series << "# " << argv[3] << '\n';
    }
    series << "# pool " << pool << '\n';
    series << "sources " << sources_started << '\n';
    char line[128];
    for (const Report& report : reports) {
        if (std::string(report.kind) == "duration" || std::string(report.kind) == "encoded") {
            std::snprintf(line, sizeof line, "%.3f %s %zu %.3f\n", seconds(report.at), report.kind,
                          report.source, report.value);
        } else {
            std::snprintf(line, sizeof line, "%.3f %s %zu\n", seconds(report.at), report.kind,
                          report.source);
        }
        series << line;
    }
    std::snprintf(line, sizeof line, "%.3f end\n", seconds(end));
    series << line;
    return series ? 0 : 1;
}
