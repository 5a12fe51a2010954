#pragma once

#include <optional>

// A batch's time at work: the time since its start less the spans it was
// paused. The time left is worked out from it, so that a pause is not taken
// for slow work, and a paused batch's time left stands still. Pure: the
// caller passes the time, read from a steady clock, in seconds.
class WorkClock {
public:
    explicit WorkClock(double start = 0) : start_(start) {}

    // Further calls while paused (or while not) change nothing.
    void pause(double now);
    void resume(double now);
    bool paused() const { return paused_since_.has_value(); }

    // Never goes back, and stands still while paused.
    double at(double now) const;

private:
    double start_;
    double paused_total_ = 0;
    std::optional<double> paused_since_;
};
