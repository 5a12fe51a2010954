#pragma once

#include <QString>
#include <deque>
#include <optional>

// What the caption shows of an estimate of the time left. A person reads it as
// a promise: it should count down, as a clock would, and never say
// "about 20 minutes", then 29, then 11.
//
// - Nothing is shown until the estimate can be trusted: until the end it
//   foresees (the moment plus the time left) has held within kTrustBand of the
//   time left, or within kTrustSlack seconds, which the words round away, for
//   kTrustSpan seconds. A batch's first minute is its
//   encoders' start-ups and the probes of the files, and an estimate made
//   then drifts as they end. Past kTrustAtMost seconds of estimates it is
//   shown all the same: something is better than nothing for ever.
// - For kFirstMinutes once shown, the value counts down, and follows the
//   estimate down once it has stayed below for kLowerFor seconds (to the
//   highest of that span: a dip of a few seconds, as one file ends, would
//   otherwise leave it short for good), but goes up only when the batch has
//   really slowed (a file much longer than the ones before it, a machine
//   that got busy): the estimate has stayed more than kReallySlowed above
//   the value shown for kSlowedFor seconds. It then goes up once, to the
//   lowest estimate of that span, not a step each second.
// - After that, a reading never turns back within kNoReversal seconds of the
//   last correction the other way (up, then down, or down, then up), unless
//   the estimate has moved by more than kWorthTurning of the value shown:
//   then the batch's pace has really changed. Meanwhile the value counts down
//   by itself.
// Pure: the caller passes the time, from a steady clock, in seconds.
class SteadyTimeLeft {
public:
    static constexpr double kTrustSpan = 10.0;
    static constexpr double kTrustBand = 0.1;
    static constexpr double kTrustSlack = 20.0;
    static constexpr double kTrustAtMost = 60.0;
    static constexpr double kFirstMinutes = 180.0;
    static constexpr double kReallySlowed = 0.3;
    static constexpr double kSlowedFor = 20.0;
    static constexpr double kLowerFor = 10.0;
    static constexpr double kNoReversal = 60.0;
    static constexpr double kWorthTurning = 0.2;

    // Nothing until the estimate is trusted.
    std::optional<double> show(double now, double estimate);
    bool shown() const { return shown_.has_value(); }

private:
    std::optional<double> trusted(double now, double estimate);
    double held(double now, double estimate, double counted);
    double steadied(double now, double estimate, double counted);

    // The ends foreseen over the last seconds: kTrustSpan before the first
    // value is shown, kSlowedFor after.
    struct Foreseen {
        double at;
        double end;
    };
    std::deque<Foreseen> foreseen_;
    void foresee(double now, double estimate, double span);
    // Whether every end foreseen since `span` seconds ago passes `holds`.
    template <typename Holds>
    bool held_for(double now, double span, Holds holds) const;
    std::optional<double> first_estimate_at_;
    std::optional<double> first_shown_at_;
    std::optional<double> shown_;
    double shown_at_ = 0;
    QString words_;
    // The direction of the last correction that changed the words shown.
    int turned_ = 0;
    double turned_at_ = 0;
};
