// Replays recorded batches (progress_recorder's series) through the caption
// and, side by side, through the estimate it made before (average rate since
// the start), and prints the time left each would have shown against the time
// that really was left: at the first value shown, and when the caption first
// read 10, 25, 50 and 75 %.
//
//   estimate_replay [--summary FILE] SERIES...
//
// The series are replayed at the window's poll pace (tests/app/progress_series),
// the caption is the program's own, and both estimates are asked at the same
// polls, the ones at which the caption changes. With --summary, FILE gets the
// figures as key=value lines, for bench/run.sh.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/progress_caption.h"
#include "average_rate_estimate.h"
#include "progress_series.h"

namespace {

constexpr int kPoints[] = {10, 25, 50, 75};

struct Moment {
    double at = 0;
    double truth = 0;
    std::optional<double> caption;
    std::optional<double> average;
};

struct Figure {
    std::optional<Moment> first_caption;
    std::optional<Moment> first_average;
    std::optional<Moment> points[std::size(kPoints)];
    // The largest change of an estimate from one second to the next, beyond
    // the second that passed, against the estimate before it.
    double caption_largest_step = 0;
    double average_largest_step = 0;
};

// Under half a minute, a change of seconds is a large share and shows as
// nothing but 剩余不到 1 分钟.
double step(std::optional<double> before, std::optional<double> after) {
    if (!before || !after || *before < 30) {
        return 0;
    }
    return std::fabs(*after - (*before - 1.0)) / *before;
}

Figure measure(const ProgressSeries& series) {
    Figure figure;
    ProgressCaption caption(series.sources);
    AverageRateEstimate average;
    std::optional<double> last_caption;
    std::optional<double> last_average;
    replay(series, [&](double now, const MediaProgress& media, std::size_t finished) {
        const std::optional<BatchProgressView> view = caption.update(now, media, finished);
        if (!view) {
            return;
        }
        const int percent = percent_shown(view->caption);
        Moment moment{now, series.end - now, view->seconds_left, std::nullopt};
        // The old caption asked its estimate only once it showed a percentage.
        if (percent >= 0) {
            moment.average = average.seconds_left(now, media);
        }
        if (moment.caption && !figure.first_caption) {
            figure.first_caption = moment;
        }
        if (moment.average && !figure.first_average) {
            figure.first_average = moment;
        }
        for (std::size_t i = 0; i < std::size(kPoints); ++i) {
            if (percent >= kPoints[i] && !figure.points[i]) {
                figure.points[i] = moment;
            }
        }
        figure.caption_largest_step =
            std::max(figure.caption_largest_step, step(last_caption, moment.caption));
        figure.average_largest_step =
            std::max(figure.average_largest_step, step(last_average, moment.average));
        last_caption = moment.caption;
        last_average = moment.average;
    });
    return figure;
}

std::string seconds(std::optional<double> value) {
    if (!value) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", *value);
    return text;
}

std::string error(std::optional<double> value, double truth) {
    if (!value || truth <= 0) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%+.0f%%", 100 * (*value - truth) / truth);
    return text;
}

std::string ratio(std::optional<double> value, double truth) {
    if (!value || truth <= 0) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *value / truth);
    return text;
}

std::string worded(std::optional<double> value) {
    return value ? time_left_text(*value).toStdString() : "(nothing)";
}

void print(const std::string& path, const ProgressSeries& series, const Figure& figure) {
    std::printf("%s: %zu sources, %.0f s\n", path.c_str(), series.sources, series.end);
    std::ifstream file(path);
    for (std::string line; std::getline(file, line) && line.starts_with('#');) {
        if (!line.starts_with("# Reports")) {
            std::printf("  %s\n", line.c_str() + 2);
        }
    }
    std::printf("  %-12s %6s %6s | %-22s | %-22s | %s\n", "", "", "", "recent pace (now)",
                "average rate (before)", "");
    std::printf("  %-12s %6s %6s | %8s %13s | %8s %13s | %s\n", "moment", "at s", "truth", "left s",
                "error", "left s", "error", "captions (now / before)");
    const auto row = [](const std::string& name, const Moment& caption, const Moment& average,
                        const std::string& caption_error, const std::string& average_error) {
        std::printf("  %-12s %6.0f %6.0f | %8s %13s | %8s %13s | %s / %s\n", name.c_str(),
                    caption.at, caption.truth, seconds(caption.caption).c_str(),
                    caption_error.c_str(), seconds(average.average).c_str(), average_error.c_str(),
                    worded(caption.caption).c_str(), worded(average.average).c_str());
    };
    // Each estimate's first value, each at its own moment.
    if (figure.first_caption) {
        row("first now", *figure.first_caption, *figure.first_caption,
            ratio(figure.first_caption->caption, figure.first_caption->truth) + " × truth", "");
    }
    if (figure.first_average) {
        row("first before", *figure.first_average, *figure.first_average, "",
            ratio(figure.first_average->average, figure.first_average->truth) + " × truth");
    }
    for (std::size_t i = 0; i < std::size(kPoints); ++i) {
        if (figure.points[i]) {
            const Moment& at = *figure.points[i];
            row(std::to_string(kPoints[i]) + " %", at, at, error(at.caption, at.truth),
                error(at.average, at.truth));
        }
    }
    std::printf("  largest change in one second (while over 30 s): now %.0f %%, before %.0f %%\n\n",
                100 * figure.caption_largest_step, 100 * figure.average_largest_step);
}

void summarize(std::ofstream& summary, const std::string& name, const Figure& figure) {
    const auto put = [&](const std::string& key, std::optional<double> value, double truth) {
        if (value && truth > 0) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f", *value / truth);
            summary << name << '.' << key << '=' << ratio << '\n';
        }
    };
    if (figure.first_caption) {
        put("first.caption", figure.first_caption->caption, figure.first_caption->truth);
    }
    if (figure.first_average) {
        put("first.average", figure.first_average->average, figure.first_average->truth);
    }
    for (std::size_t i = 0; i < std::size(kPoints); ++i) {
        if (figure.points[i]) {
            const std::string point = std::to_string(kPoints[i]);
            put(point + ".caption", figure.points[i]->caption, figure.points[i]->truth);
            put(point + ".average", figure.points[i]->average, figure.points[i]->truth);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::ofstream> summary;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--summary") == 0) {
        summary.emplace(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--summary FILE] SERIES...\n", argv[0]);
        return 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::string path = argv[i];
        const ProgressSeries series = ProgressSeries::read(path);
        const Figure figure = measure(series);
        print(path, series, figure);
        if (summary) {
            std::string name = path.substr(path.find_last_of('/') + 1);
            name = name.substr(0, name.find('.'));
            summarize(*summary, name, figure);
        }
    }
    return 0;
}
