// Runs one batch through the real engine, the window's ConversionBatch, as the
// window's batch thread does, and reports what it cost: wall time of run_conversion, this process's
// own CPU time (the encoders' excluded), memory and the resources held before and after.
//
//   batch_driver LIST REPORT
//
// LIST holds one source path per line. The jobs' console goes to stdout as
// usual; the figures go to REPORT as key=value lines, so the two never mix.
// SIGUSR1 stops the batch as the window's stop does (no encoder starts from
// then on, the running ones are asked to end), for figures that need only
// the start of each encode.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/video_converter_app.h"
#include "convert/batch/conversion_batch.h"
#include "convert/batch/pool_size.h"
#include "process_snapshot.h"
#include "source_list.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stop_asked = 0;

void ask_stop(int /*signal*/) {
    stop_asked = 1;
}

double cpu_seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIST REPORT\n", argv[0]);
        return 2;
    }
    // The window is built but never shown; the engine does not need a display.
    int qt_argc = 3;
    char platform_flag[] = "-platform";
    char platform[] = "offscreen";
    char* qt_argv[] = {argv[0], platform_flag, platform, nullptr};
    QApplication application(qt_argc, qt_argv);
    QWidget root;
    // Built as the program builds it, so that the idle figures are the program's.
    VideoConverterApp app(&root);
    ProgressQueue progress_queue;
    ConversionBatch conversion(read_source_list(argv[1]), pool_size(logical_processors()),
                               progress_queue);
    const std::size_t file_count = conversion.sources().size();
    const pid_t self = getpid();

    const ProcessSnapshot before = ProcessSnapshot::of(self);
    rusage usage_before{};
    getrusage(RUSAGE_SELF, &usage_before);
    rusage children_before{};
    getrusage(RUSAGE_CHILDREN, &children_before);

    struct sigaction stop_action {};
    stop_action.sa_handler = ask_stop;
    sigemptyset(&stop_action.sa_mask);
    sigaction(SIGUSR1, &stop_action, nullptr);

    // The events are drained while the batch runs, as the window's poll does,
    // so that the queue's backlog does not pass for memory the batch keeps.
    // The start is also written as wall-clock time, so that what other
    // processes log can be set against it.
    const auto start_epoch = std::chrono::system_clock::now().time_since_epoch();
    const Clock::time_point start = Clock::now();
    std::atomic<Clock::rep> batch_ns{0};
    std::thread batch([&] {
        conversion.run(
            [&](const std::string& input_path) { return conversion.convert(input_path); });
        batch_ns = (Clock::now() - start).count();
    });
    std::size_t expected = 1;
    bool events_in_order = true;
    bool stopped = false;
    long rss_at_tenth_kib = -1;
    long largest_rss_kib = before.rss_kib;
    const std::size_t tenth = file_count / 10;
    for (;;) {
        std::optional<ProgressEvent> event = progress_queue.take();
        if (!event) {
            if (stop_asked != 0 && !stopped) {
                stopped = true;
                conversion.stop();
            }
            largest_rss_kib = std::max(largest_rss_kib, status_field_kib(self, "VmRSS"));
            // Rarely enough that this loop's own CPU time stays out of the figures.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (event->is_end_of_batch()) {
            events_in_order = events_in_order && expected == file_count + 1;
            break;
        }
        events_in_order = events_in_order && event->count() == expected;
        ++expected;
        if (event->count() == tenth && tenth > 0) {
            rss_at_tenth_kib = status_field_kib(self, "VmRSS");
        }
    }
    batch.join();
    rusage usage_after{};
    getrusage(RUSAGE_SELF, &usage_after);
    rusage children_after{};
    getrusage(RUSAGE_CHILDREN, &children_after);
    std::cout.flush();
    std::fflush(stdout);
    const ProcessSnapshot after = ProcessSnapshot::of(self);

    const double wall = std::chrono::duration<double>(Clock::duration(batch_ns.load())).count();
    const double user = cpu_seconds(usage_after.ru_utime) - cpu_seconds(usage_before.ru_utime);
    const double sys = cpu_seconds(usage_after.ru_stime) - cpu_seconds(usage_before.ru_stime);
    // Every encoder has been waited for when the batch's run returns.
    const double encoders =
        cpu_seconds(children_after.ru_utime) + cpu_seconds(children_after.ru_stime) -
        cpu_seconds(children_before.ru_utime) - cpu_seconds(children_before.ru_stime);
    const double files = file_count > 0 ? static_cast<double>(file_count) : 1.0;
    largest_rss_kib = std::max(largest_rss_kib, after.rss_kib);
    // Growth: the most the batch ever held above the idle window, spread over
    // its files; this includes what is set up per file at the start (every job
    // is handed over at once). Slope: from the tenth file to the end, past that
    // set-up, so that it shows what each finished file leaves behind.
    const double growth_bytes_per_file =
        static_cast<double>(largest_rss_kib - before.rss_kib) * 1024.0 / files;
    const double slope_bytes_per_file =
        rss_at_tenth_kib < 0 ? 0.0
                             : static_cast<double>(after.rss_kib - rss_at_tenth_kib) * 1024.0 /
                                   static_cast<double>(file_count - tenth);

    std::ofstream report(argv[2]);
    report << "files=" << file_count << '\n'
           << "events_in_order=" << (events_in_order ? "yes" : "no") << '\n'
           << "start_epoch_ns="
           << std::chrono::duration_cast<std::chrono::nanoseconds>(start_epoch).count() << '\n'
           << "stopped=" << (stopped ? "yes" : "no") << '\n'
           << "wall_s=" << wall << '\n'
           << "cpu_user_s=" << user << '\n'
           << "cpu_sys_s=" << sys << '\n'
           << "cpu_us_per_file=" << (user + sys) * 1e6 / files << '\n'
           << "encoders_cpu_s=" << encoders << '\n'
           << "total_cpu_s=" << user + sys + encoders << '\n'
           << "rss_before_kib=" << before.rss_kib << '\n'
           << "rss_at_tenth_kib=" << rss_at_tenth_kib << '\n'
           << "rss_after_kib=" << after.rss_kib << '\n'
           << "peak_rss_kib=" << after.peak_rss_kib << '\n'
           << "largest_rss_kib=" << largest_rss_kib << '\n'
           << "rss_growth_b_per_file=" << growth_bytes_per_file << '\n'
           << "rss_slope_b_per_file=" << slope_bytes_per_file << '\n'
           << "fds_before=" << before.open_fds << '\n'
           << "fds_after=" << after.open_fds << '\n'
           << "threads_before=" << before.threads << '\n'
           << "threads_after=" << after.threads << '\n'
           << "children_before=" << before.children << '\n'
           << "children_after=" << after.children << '\n'
           << "zombies_after=" << after.zombie_children << '\n';
    return events_in_order ? 0 : 1;
}
