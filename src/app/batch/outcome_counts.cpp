/*
 * Reduces the outcomes of a batch's files to the words shown for them. One path counts each result
 * into a line; the other folds the outcomes into a BatchEnding, from which the headline and the
 * notice are picked by one shared rule, so the two agree on how the batch ended.
 */
#include "app/batch/outcome_counts.h"

#include <QStringList>
#include <algorithm>

#include "app/texts/window_texts.h"

QString counts_line(const BatchOutcomes& outcomes) {
    struct Count {
        JobResult result;
        QString label;
    };
    // The order here is the order in the line; a result without an entry would go uncounted.
    const Count counts[] = {
        {JobResult::converted, QStringLiteral("已转换")},
        {JobResult::skipped, QStringLiteral("跳过")},
        {JobResult::failed, QStringLiteral("失败")},
        {JobResult::error, QStringLiteral("无法处理")},
        {JobResult::stopped, QStringLiteral("已停止")},
        {JobResult::not_started, QStringLiteral("未开始")},
    };
    QStringList parts;
    for (const Count& count : counts) {
        const auto n = std::count_if(outcomes.begin(), outcomes.end(),
                                     [&](const JobOutcome& o) { return o.result == count.result; });
        // With no outcomes at all, the line still reads "已转换 0 个。".
        if (n > 0 || count.result == JobResult::converted) {
            parts << QStringLiteral("%1 %2 个").arg(count.label).arg(n);
        }
    }
    return parts.join(QStringLiteral("，")) + QStringLiteral("。");
}

BatchEnding batch_ending(const BatchOutcomes& outcomes) {
    BatchEnding ending;
    // Two failed, one error and one stopped give failed = 3 and stopped = true: both are kept, and
    // worded() chooses between them.
    for (const JobOutcome& outcome : outcomes) {
        switch (outcome.result) {
            case JobResult::failed:
            case JobResult::error:
                ++ending.failed;
                break;
            case JobResult::stopped:
            case JobResult::not_started:
                ending.stopped = true;
                break;
            case JobResult::converted:
            case JobResult::skipped:
                break;
        }
    }
    return ending;
}

namespace {

// The text of those three that tells the ending; `failed` takes the count.
QString worded(const BatchEnding& ending, const QString& done, const QString& failed,
               const QString& stopped) {
    // Tested before the count, so three failures in a stopped batch go unmentioned here.
    if (ending.stopped) {
        return stopped;
    }
    return ending.failed > 0 ? failed.arg(ending.failed) : done;
}

}  // namespace

QString ending_headline(const BatchEnding& ending) {
    return worded(ending, window_texts::kDoneMessage, window_texts::kFailedMessage,
                  window_texts::kStoppedMessage);
}

QString ending_notice(const BatchEnding& ending) {
    return worded(ending, window_texts::kDoneNotice, window_texts::kFailedNotice,
                  window_texts::kStoppedNotice);
}
