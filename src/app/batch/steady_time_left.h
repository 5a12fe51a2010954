#pragma once

#include <QString>
#include <optional>

// What the caption shows of an estimate of the time left: the estimate, but
// never a reading that turns back within kNoReversal seconds of the last
// correction the other way (up, then down, or down, then up), unless the
// estimate has moved by more than kWorthTurning of the value shown: then the
// batch's pace has really changed. Meanwhile the value counts down by itself.
// A person reading "about 20 minutes" must not see 29, then 11.
// Pure: the caller passes the time, from a steady clock, in seconds.
class SteadyTimeLeft {
public:
    static constexpr double kNoReversal = 60.0;
    static constexpr double kWorthTurning = 0.2;

    double show(double now, double estimate);

private:
    std::optional<double> shown_;
    double shown_at_ = 0;
    QString words_;
    // The direction of the last correction that changed the words shown.
    int turned_ = 0;
    double turned_at_ = 0;
};
