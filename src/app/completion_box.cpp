#include "app/completion_box.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "app/outcome_counts.h"
#include "app/window_texts.h"

namespace {

bool is_problem(JobResult result) {
    return result == JobResult::failed || result == JobResult::error;
}

const QString kNotesHeading = QStringLiteral("附注：");

QString path_text(const JobOutcome& outcome) {
    // Paths are the file system's bytes; reasons and notes are English UTF-8.
    return QFile::decodeName(QByteArray::fromStdString(outcome.input_path));
}

// First one line per file that failed or could not be processed, then, under
// their heading, the notes on the others (tracks left out and the like); each
// in selection order. Empty when there is neither.
QString details(const BatchOutcomes& outcomes) {
    QStringList problems;
    QStringList notes;
    for (const JobOutcome& outcome : outcomes) {
        if (is_problem(outcome.result)) {
            QString line = path_text(outcome);
            if (!outcome.reason.empty()) {
                line += QStringLiteral(": ") + QString::fromStdString(outcome.reason.chinese);
            }
            problems << line;
        }
        for (const Message& note : outcome.notes) {
            notes << path_text(outcome) + QStringLiteral(": ") +
                         QString::fromStdString(note.chinese);
        }
    }
    if (!notes.isEmpty()) {
        notes.prepend(kNotesHeading);
        if (!problems.isEmpty()) {
            problems << QString();
        }
    }
    return (problems + notes).join(QLatin1Char('\n'));
}

}  // namespace

void show_completion_box(QWidget* parent, const BatchOutcomes& outcomes) {
    const bool any_problem = std::any_of(outcomes.begin(), outcomes.end(),
                                         [](const JobOutcome& o) { return is_problem(o.result); });
    QMessageBox box(any_problem ? QMessageBox::Warning : QMessageBox::Information,
                    window_texts::kDoneTitle, window_texts::kDoneMessage, QMessageBox::Ok, parent);
    box.setInformativeText(counts_line(outcomes));
    // Qt wraps this line to the width of the text above it, which is narrower,
    // and Chinese may break between any two characters: "失败 1" / "个。".
    if (auto* counts = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        counts->setWordWrap(false);
    }
    if (const QString text = details(outcomes); !text.isEmpty()) {
        box.setDetailedText(text);
    }
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window != nullptr && !window->isActiveWindow()) {
        // Flashes the taskbar entry or bounces the Dock icon until the window
        // is activated; the box alone would sit unseen behind other windows.
        QApplication::alert(window);
    }
    box.exec();
}
