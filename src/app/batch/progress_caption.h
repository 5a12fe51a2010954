#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "app/batch/steady_time_left.h"
#include "app/batch/time_left_estimate.h"
#include "convert/batch/progress_queue.h"

// What the window shows of a running batch: the caption, and the fraction done
// that the taskbar entry or the Dock tile shows.
struct BatchProgressView {
    QString caption;
    // The same in the words a screen reader reads as the bar's value, e.g.
    // "已完成 42%，剩余约 3 分钟".
    QString spoken;
    // 0 to 1.
    double fraction = 0;
    // What the caption's time left was worded from.
    std::optional<double> seconds_left;
};

// Turns the batch's figures into what a person reads, at most once a second,
// so that neither the caption nor the taskbar flickers at the poll's pace.
// Pure: the caller passes the time, read from a steady clock, in seconds.
//
// The share done is by media time once every source's duration is known;
// until then only the files finished are known, so those are shown. It
// reaches 100% only once nothing is being encoded any more: a source whose
// duration is not known adds nothing to the share while it encodes. The time
// left is TimeLeftEstimate's, kept from turning back and forth (SteadyTimeLeft).
class ProgressCaption {
public:
    static constexpr double kInterval = 1.0;

    // files: the batch's size.
    explicit ProgressCaption(std::size_t files);

    // The view at `now`; nothing when the last one returned is under
    // kInterval old. finished: the files finished, as the bar counts them.
    // To be called at every poll: the estimate of the time left follows
    // every report.
    std::optional<BatchProgressView> update(double now, const MediaProgress& media,
                                            std::size_t finished);
    // The next update() returns a view whatever the age of the last: a
    // window shown again, or a batch resumed, is caught up at once.
    void show_next() { last_update_.reset(); }

private:
    std::size_t files_;
    std::optional<double> last_update_;
    TimeLeftEstimate time_left_;
    SteadyTimeLeft steady_;
};

// E.g. "剩余约 3 分钟"; exposed for its table of cases.
QString time_left_text(double seconds);
