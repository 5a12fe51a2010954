#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "convert/batch/progress_queue.h"

// How long a running batch still takes, from how fast it goes now. Pure: the
// caller passes the time, read from a steady clock, in seconds.
//
// The average rate since the start says little: the start holds every
// encoder's loading, probe and look-ahead at once. So each encoder's pace is
// taken over the last kEncoderWindow seconds, from the end of its own start-up
// on; a file whose encoder has no pace yet, and every file not started, goes
// at the pace that the batch's encoders kept on average over the last
// kBatchWindow seconds, which carries the start-ups and ends that each file
// brings. The remaining files are then dealt out to the encoders in the order
// they start: when fewer files are left than encoders run, the last ones are
// done by fewer encoders, each of which then goes faster, though not by the
// whole share of the machine the others leave.
//
// Nothing is estimated until every running encoder has reported a time and
// most of them are past their start-up. After that, a new estimate moves the
// shown one only part of the way, so that one file ending or starting does
// not make it jump.
class TimeLeftEstimate {
public:
    static constexpr double kEncoderWindow = 20.0;
    // Longer: it spans the ends and starts of several files, whose stalls
    // (the video catching up, the next encoder's start-up) would otherwise
    // make it swing as one file ends and the next begins.
    static constexpr double kBatchWindow = 80.0;

    // Takes note of the figures at `now`. To be called at every poll, so
    // that each encoder's reports are seen as they come.
    void observe(double now, const MediaProgress& media);
    // The seconds left at `now`; nothing until enough is known, or once
    // nothing is left to estimate.
    std::optional<double> seconds_left(double now, const MediaProgress& media);

private:
    struct Report {
        double at;
        double encoded;
    };
    // One running encoder's reports: the first ones until its start-up is
    // known to be over, then those of the window.
    struct Encoder {
        std::vector<Report> reports;
        bool started_up = false;
        // How far its time runs ahead of its video: the leap at the end of
        // its start-up.
        double lead = 0;
    };

    struct Pace {
        double media_per_second;
        // The seconds it was taken over.
        double span;
        // How many encoders ran meanwhile, on average.
        double encoders = 1;
    };
    std::optional<Pace> encoder_pace(std::size_t source, double now) const;
    // Per encoder, over the batch's reports since `from`.
    std::optional<Pace> batch_pace(double from) const;
    double encoders_since(double from) const;

    std::map<std::size_t, Encoder> encoders_;
    // The batch's encoded media time over the window, and the seconds its
    // encoders had run by then, summed over them.
    struct BatchReport {
        double at;
        double encoded;
        double encoder_seconds;
    };
    std::vector<BatchReport> batch_;
    double encoder_seconds_ = 0;
    std::optional<double> observed_at_;
    std::size_t encoders_running_ = 0;
    std::size_t most_encoders_ = 0;
    // When the first estimate was made.
    std::optional<double> first_at_;
    std::optional<double> shown_;
    double shown_at_ = 0;
};
