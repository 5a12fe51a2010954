#include "app/completion_box.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "app/window_texts.h"

namespace {

bool is_problem(JobResult result) {
    return result == JobResult::failed || result == JobResult::error;
}

// E.g. "已转换 3 个，跳过 1 个，失败 2 个。": converted always, so that a batch that
// converted nothing says so; every other outcome only when it occurred.
QString counts_line(const BatchOutcomes& outcomes) {
    struct Count {
        JobResult result;
        QString label;
    };
    const Count counts[] = {
        {JobResult::converted, QStringLiteral("已转换")},
        {JobResult::skipped, QStringLiteral("跳过")},
        {JobResult::failed, QStringLiteral("失败")},
        {JobResult::error, QStringLiteral("无法处理")},
        {JobResult::not_started, QStringLiteral("未开始")},
    };
    QStringList parts;
    for (const Count& count : counts) {
        const auto n = std::count_if(outcomes.begin(), outcomes.end(),
                                     [&](const JobOutcome& o) { return o.result == count.result; });
        if (n > 0 || count.result == JobResult::converted) {
            parts << QStringLiteral("%1 %2 个").arg(count.label).arg(n);
        }
    }
    return parts.join(QStringLiteral("，")) + QStringLiteral("。");
}

// One line per file that failed or could not be processed, in selection order.
QString problem_details(const BatchOutcomes& outcomes) {
    QStringList lines;
    for (const JobOutcome& outcome : outcomes) {
        if (!is_problem(outcome.result)) {
            continue;
        }
        // Paths are the file system's bytes; reasons are English UTF-8.
        QString line = QFile::decodeName(QByteArray::fromStdString(outcome.input_path));
        if (!outcome.reason.empty()) {
            line += QStringLiteral(": ") + QString::fromStdString(outcome.reason);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void show_completion_box(QWidget* parent, const BatchOutcomes& outcomes) {
    const bool any_problem = std::any_of(outcomes.begin(), outcomes.end(),
                                         [](const JobOutcome& o) { return is_problem(o.result); });
    QMessageBox box(any_problem ? QMessageBox::Warning : QMessageBox::Information,
                    window_texts::kDoneTitle, window_texts::kDoneMessage, QMessageBox::Ok, parent);
    box.setInformativeText(counts_line(outcomes));
    if (any_problem) {
        box.setDetailedText(problem_details(outcomes));
    }
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window != nullptr && !window->isActiveWindow()) {
        // Flashes the taskbar entry or bounces the Dock icon until the window
        // is activated; the box alone would sit unseen behind other windows.
        QApplication::alert(window);
    }
    box.exec();
}
