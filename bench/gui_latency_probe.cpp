// Measures how long a finished file takes to show on the progress bar while
// encoders load the machine: from the moment the batch thread posts a count
// to the first paint of the bar at that count or beyond.
//
//   gui_latency_probe [--details] LIST REPORT
//
// Runs the real window and the real start action on the files in LIST (one
// path per line). The moment of posting is caught by wrapping the queue's put
// at link time (see CMakeLists.txt), so nothing in the program is changed; the
// moment of showing is the bar's paint event, seen through an event filter on
// the GUI thread. The bar shows a share (0 to its maximum), so count k of n is
// shown once it reaches k/n of its range. The completion box is closed as soon
// as it is shown. The jobs' console goes to stdout; the figures go to REPORT
// as key=value lines.
//
// The poll itself (VideoConverterApp::update_progress) is wrapped too and
// timed, wall and the GUI thread's CPU; the GUI thread's CPU over the whole
// batch adds what the poll's changes cost to paint. With --details the
// window's 详情 list of files is opened before the start, as a person would
// click its toggle, so that every poll also updates and repaints the list.
//
// The caption's once-a-second update (the label's text and the launcher
// entry's signal) is counted through a wrap of ProgressCaption::update; built
// with VC_BENCH_QUIET_CAPTION, the wrap returns nothing, so that build's polls
// never change the caption nor send a signal, as before they did.
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch/progress_caption.h"
#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "source_list.h"

namespace {

using Clock = std::chrono::steady_clock;

// The moments at which a poll found the queue empty; the gaps between them are
// the poll interval as the loaded machine actually kept it. GUI thread only.
std::vector<Clock::rep> empty_takes;
// When the poll took each count out of the queue, indexed by count: splits the
// delay into waiting for a poll and painting. GUI thread only.
std::vector<Clock::rep> take_times;

// How many of the caption's updates were shown. GUI thread only.
std::size_t caption_updates = 0;

// Each poll's wall time and the GUI thread's CPU time in it, in ns. GUI thread only.
std::vector<Clock::rep> poll_walls;
std::vector<Clock::rep> poll_cpus;

// Written by the batch thread, read by the GUI thread after the end marker has
// come through the queue.
std::vector<std::atomic<Clock::rep>>* post_times = nullptr;
std::atomic<Clock::rep> end_marker_posted{0};

Clock::rep thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<Clock::rep>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Every paint of the progress bar and the moment the completion box appears;
// both on the GUI thread only.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QProgressBar* bar) : bar_(bar) {}

    struct Paint {
        Clock::rep at;
        int value;
    };
    std::vector<Paint> paints;
    Clock::rep box_shown = 0;
    // The GUI thread's CPU time then.
    Clock::rep box_shown_cpu = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) {
            paints.push_back({Clock::now().time_since_epoch().count(), bar_->value()});
        } else if (event->type() == QEvent::Show && box_shown == 0) {
            if (auto* box = qobject_cast<CompletionBox*>(watched)) {
                box_shown = Clock::now().time_since_epoch().count();
                box_shown_cpu = thread_cpu_ns();
                QTimer::singleShot(0, box, &QDialog::accept);
            }
        }
        return false;
    }

private:
    QProgressBar* bar_;
};

double ms(Clock::rep nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

// ProgressQueue::put(ProgressEvent), renamed by the linker's --wrap option: the
// engine's calls land here, and the real put is called under its __real_ name.
extern "C" void real_put(ProgressQueue*,
                         ProgressEvent) __asm__("__real__ZN13ProgressQueue3putE13ProgressEvent");
extern "C" void put_and_time(ProgressQueue* queue, ProgressEvent event) __asm__(
    "__wrap__ZN13ProgressQueue3putE13ProgressEvent");

extern "C" void put_and_time(ProgressQueue* queue, ProgressEvent event) {
    const Clock::rep now = Clock::now().time_since_epoch().count();
    if (event.is_end_of_batch()) {
        end_marker_posted = now;
    } else if (post_times != nullptr && event.count() < post_times->size()) {
        (*post_times)[event.count()] = now;
    }
    real_put(queue, event);
}

// ProgressQueue::take(), wrapped the same way; only the GUI thread's poll calls it.
extern "C" std::optional<ProgressEvent> real_take(ProgressQueue*) __asm__(
    "__real__ZN13ProgressQueue4takeEv");
extern "C" std::optional<ProgressEvent> take_and_time(ProgressQueue* queue) __asm__(
    "__wrap__ZN13ProgressQueue4takeEv");

extern "C" std::optional<ProgressEvent> take_and_time(ProgressQueue* queue) {
    std::optional<ProgressEvent> event = real_take(queue);
    const Clock::rep now = Clock::now().time_since_epoch().count();
    if (!event) {
        empty_takes.push_back(now);
    } else if (!event->is_end_of_batch() && event->count() < take_times.size()) {
        take_times[event->count()] = now;
    }
    return event;
}

// ProgressCaption::update, wrapped the same way; only the poll calls it.
extern "C" std::optional<BatchProgressView> real_update(
    ProgressCaption*, double, const MediaProgress&,
    std::size_t) __asm__("__real__ZN15ProgressCaption6updateEdRK13MediaProgressm");
extern "C" std::optional<BatchProgressView> update_and_count(
    ProgressCaption* caption, double now, const MediaProgress& media,
    std::size_t finished) __asm__("__wrap__ZN15ProgressCaption6updateEdRK13MediaProgressm");

extern "C" std::optional<BatchProgressView> update_and_count(ProgressCaption* caption, double now,
                                                             const MediaProgress& media,
                                                             std::size_t finished) {
#ifdef VC_BENCH_QUIET_CAPTION
    (void)caption, (void)now, (void)media, (void)finished;
    return std::nullopt;
#else
    std::optional<BatchProgressView> view = real_update(caption, now, media, finished);
    caption_updates += view.has_value() ? 1 : 0;
    return view;
#endif
}

// VideoConverterApp::update_progress(), the poll, wrapped the same way.
extern "C" void real_update_progress(VideoConverterApp*) __asm__(
    "__real__ZN17VideoConverterApp15update_progressEv");
extern "C" void time_update_progress(VideoConverterApp* app) __asm__(
    "__wrap__ZN17VideoConverterApp15update_progressEv");

extern "C" void time_update_progress(VideoConverterApp* app) {
    const Clock::time_point start = Clock::now();
    const Clock::rep cpu_start = thread_cpu_ns();
    real_update_progress(app);
    poll_cpus.push_back(thread_cpu_ns() - cpu_start);
    poll_walls.push_back((Clock::now() - start).count());
}

int main(int argc, char** argv) {
    const bool open_details = argc == 4 && std::string_view(argv[1]) == "--details";
    if (argc != 3 && !open_details) {
        std::fprintf(stderr, "usage: %s [--details] LIST REPORT\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> sources = read_source_list(argv[argc - 2]);
    const std::string report_path = argv[argc - 1];
    QApplication application(argc, argv);
    QWidget root;
    VideoConverterApp app(&root);
    app.choose_files(sources);
    const std::size_t file_count = app.selection().size();
    std::vector<std::atomic<Clock::rep>> posted(file_count + 1);
    post_times = &posted;
    take_times.assign(file_count + 1, 0);

    auto* progress = root.findChild<QProgressBar*>(QStringLiteral("progress"));
    auto* convert_button = root.findChild<QPushButton*>(QStringLiteral("convert_button"));
    auto* details_toggle = root.findChild<QToolButton*>(QStringLiteral("details_toggle"));
    auto* file_list = root.findChild<QTreeView*>(QStringLiteral("file_list"));
    if (progress == nullptr || convert_button == nullptr || details_toggle == nullptr ||
        file_list == nullptr) {
        std::fprintf(stderr, "the window has no progress bar, start button or 详情 list\n");
        return 1;
    }
    PaintRecorder recorder(progress);
    application.installEventFilter(&recorder);
    root.show();
    if (open_details) {
        details_toggle->click();
    }
    // Started once the window is up, as a user's click would be; the run ends
    // when the buttons come back after the completion box.
    Clock::rep batch_cpu_start = 0;
    // Whether the list was really shown when the batch started.
    bool list_shown = false;
    QTimer::singleShot(300, &root, [&] {
        list_shown = file_list->isVisible();
        batch_cpu_start = thread_cpu_ns();
        app.start_conversion();
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &root, [&] {
        if (recorder.box_shown != 0 && convert_button->isEnabled()) {
            application.quit();
        }
    });
    watchdog.start(50);
    // A batch that never ends (no poll, no marker) is a finding, not a hang.
    QTimer::singleShot(std::chrono::minutes(10), &application, [&] { application.exit(3); });
    if (application.exec() != 0) {
        std::fprintf(stderr, "the batch did not end within the time limit\n");
        return 1;
    }

    std::vector<double> latencies;
    std::vector<double> waits_for_poll;
    int unseen = 0;
    for (std::size_t count = 1; count <= file_count; ++count) {
        const Clock::rep post = posted[count].load();
        // The share the bar rounds to, never above count / files of its range.
        const auto range = static_cast<std::size_t>(progress->maximum() - progress->minimum());
        const auto at_least = progress->minimum() + static_cast<int>(count * range / file_count);
        auto shown = std::find_if(recorder.paints.begin(), recorder.paints.end(), [&](auto paint) {
            return paint.at >= post && paint.value >= at_least;
        });
        if (post == 0 || shown == recorder.paints.end()) {
            ++unseen;
            continue;
        }
        latencies.push_back(ms(shown->at - post));
        waits_for_poll.push_back(ms(take_times[count] - post));
    }
    std::vector<double> poll_gaps;
    for (std::size_t i = 1; i < empty_takes.size(); ++i) {
        poll_gaps.push_back(ms(empty_takes[i] - empty_takes[i - 1]));
    }

    std::FILE* report = std::fopen(report_path.c_str(), "w");
    if (report == nullptr) {
        std::perror(report_path.c_str());
        return 2;
    }
    std::fprintf(report, "files=%zu\ncounts_measured=%zu\ncounts_never_shown=%d\n", file_count,
                 latencies.size(), unseen);
    std::fprintf(report, "latency_median_ms=%.1f\nlatency_p90_ms=%.1f\nlatency_worst_ms=%.1f\n",
                 percentile(latencies, 0.5), percentile(latencies, 0.9),
                 percentile(latencies, 1.0));
    const auto late_polls =
        std::count_if(poll_gaps.begin(), poll_gaps.end(), [](double gap) { return gap > 150.0; });
    std::fprintf(report, "wait_for_poll_median_ms=%.1f\nwait_for_poll_worst_ms=%.1f\n",
                 percentile(waits_for_poll, 0.5), percentile(waits_for_poll, 1.0));
    std::fprintf(
        report,
        "polls=%zu\npoll_gap_median_ms=%.1f\npoll_gap_p99_ms=%.1f\npoll_gap_worst_ms=%.1f\n"
        "polls_over_150ms=%td\n",
        empty_takes.size(), percentile(poll_gaps, 0.5), percentile(poll_gaps, 0.99),
        percentile(poll_gaps, 1.0), late_polls);
    std::fprintf(report, "caption_updates=%zu\n", caption_updates);
    std::vector<double> poll_wall_ms;
    std::vector<double> poll_cpu_ms;
    double poll_cpu_total = 0;
    for (std::size_t i = 0; i < poll_walls.size(); ++i) {
        poll_wall_ms.push_back(ms(poll_walls[i]));
        poll_cpu_ms.push_back(ms(poll_cpus[i]));
        poll_cpu_total += ms(poll_cpus[i]);
    }
    std::fprintf(report,
                 "list_shown=%d\npoll_calls=%zu\npoll_time_median_ms=%.3f\n"
                 "poll_time_p99_ms=%.3f\npoll_time_worst_ms=%.3f\npoll_cpu_median_ms=%.3f\n"
                 "poll_cpu_total_ms=%.1f\ngui_cpu_batch_ms=%.1f\n",
                 list_shown ? 1 : 0, poll_walls.size(), percentile(poll_wall_ms, 0.5),
                 percentile(poll_wall_ms, 0.99), percentile(poll_wall_ms, 1.0),
                 percentile(poll_cpu_ms, 0.5), poll_cpu_total,
                 ms(recorder.box_shown_cpu - batch_cpu_start));
    std::fprintf(
        report, "box_latency_ms=%.1f\n",
        recorder.box_shown != 0 ? ms(recorder.box_shown - end_marker_posted.load()) : -1.0);
    std::fclose(report);
    if (list_shown != open_details) {
        std::fprintf(stderr, "the 详情 list was %s at the start\n",
                     list_shown ? "shown" : "hidden");
        return 1;
    }
    return unseen == 0 ? 0 : 1;
}
