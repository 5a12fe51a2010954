#include "app/window/completion_box.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "app/batch/outcome_counts.h"
#include "app/desktop/file_manager.h"
#include "app/texts/window_texts.h"

namespace {

bool is_problem(JobResult result) {
    return result == JobResult::failed || result == JobResult::error;
}

QString path_text(const std::string& path) {
    // Paths are the file system's bytes; reasons and notes are UTF-8.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// First one line per file that failed or could not be processed, then, under
// their heading, the notes on the others (tracks left out and the like); each
// in selection order. Empty when there is neither.
QString details_text(const BatchOutcomes& outcomes) {
    QStringList problems;
    QStringList notes;
    for (const JobOutcome& outcome : outcomes) {
        if (is_problem(outcome.result)) {
            QString line = path_text(outcome.input_path);
            if (!outcome.reason.empty()) {
                line += QStringLiteral(": ") + QString::fromStdString(outcome.reason.chinese);
            }
            problems << line;
        }
        for (const Message& note : outcome.notes) {
            notes << path_text(outcome.input_path) + QStringLiteral(": ") +
                         QString::fromStdString(note.chinese);
        }
    }
    if (!notes.isEmpty()) {
        notes.prepend(window_texts::kNotesHeading);
        if (!problems.isEmpty()) {
            problems << QString();
        }
    }
    return (problems + notes).join(QLatin1Char('\n'));
}

constexpr int kNamedFiles = 5;

// A name that a wrapping label cannot break: a word joiner between any two
// characters (Chinese may break between any two), and no breaking spaces.
QString unbreakable(const QString& name) {
    QString kept;
    const QList<uint> characters = name.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (i > 0) {
            kept += QChar(0x2060);
        }
        const char32_t character = characters[i] == ' ' ? 0xA0 : characters[i];
        kept += QString::fromUcs4(&character, 1);
    }
    return kept;
}

// The first files that failed or could not be processed, by name, and how many
// there are in all: "未能转换：broken.mov、clip.mp4 等 150 个" (what "等 N 个"
// means in Chinese). Empty when there are none. A very long name is shortened
// in its middle, keeping its extension in view; the details have it whole.
struct FailedFiles {
    QString plain;
    // The same, for a label that wraps only between names, never inside one.
    QString shown;
};

FailedFiles failed_files_line(const BatchOutcomes& outcomes, const QFontMetrics& metrics) {
    QStringList names;
    qsizetype total = 0;
    for (const JobOutcome& outcome : outcomes) {
        if (!is_problem(outcome.result)) {
            continue;
        }
        if (++total <= kNamedFiles) {
            const QString name = QFileInfo(path_text(outcome.input_path)).fileName();
            names << metrics.elidedText(name, Qt::ElideMiddle,
                                        metrics.horizontalAdvance(QLatin1Char('M')) * 24);
        }
    }
    if (total == 0) {
        return {};
    }
    const QString& lead = window_texts::kFailedLead;
    const QString& separator = window_texts::kNameSeparator;
    const QString more = total > kNamedFiles ? window_texts::kMoreFiles.arg(total) : QString();
    QStringList kept;
    for (const QString& name : names) {
        kept << unbreakable(name);
    }
    return {lead + names.join(separator) + more, lead + kept.join(separator) + more};
}

// The results written, in selection order.
QStringList written_results(const BatchOutcomes& outcomes) {
    QStringList results;
    for (const JobOutcome& outcome : outcomes) {
        if (outcome.result == JobResult::converted) {
            results << path_text(outcome.output_path);
        }
    }
    return results;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    // File names may hold anything, markup too.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Qt's own words for a message box's details button, from its catalogue.
QString details_button_text(bool shown) {
    return shown ? QCoreApplication::translate("QMessageBox", "Hide Details...")
                 : QCoreApplication::translate("QMessageBox", "Show Details...");
}

}  // namespace

CompletionBox::CompletionBox(const BatchOutcomes& outcomes, QWidget* parent)
    : QDialog(parent)
    , icon_(batch_ending(outcomes).failed > 0 ? QMessageBox::Warning : QMessageBox::Information) {
    setWindowTitle(window_texts::kDoneTitle);

    auto* icon = new QLabel(this);
    const QStyle::StandardPixmap pixmap = icon_ == QMessageBox::Warning
                                              ? QStyle::SP_MessageBoxWarning
                                              : QStyle::SP_MessageBoxInformation;
    const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(pixmap, nullptr, this)
                        .pixmap(QSize(icon_size, icon_size), devicePixelRatio()));
    icon->setObjectName(QStringLiteral("icon"));
    // Read out as what it means, not as an unnamed image.
    icon->setAccessibleName(icon_ == QMessageBox::Warning ? window_texts::kWarningIconName
                                                          : window_texts::kInformationIconName);
    text_ = plain_label(ending_headline(batch_ending(outcomes)), this);
    text_->setObjectName(QStringLiteral("text"));
    // One line, however many outcomes it counts: Chinese may break between
    // any two characters, which would split "失败 1" from "个。".
    counts_ = plain_label(counts_line(outcomes), this);
    counts_->setObjectName(QStringLiteral("counts"));
    const FailedFiles failed = failed_files_line(outcomes, fontMetrics());
    failed_files_text_ = failed.plain;
    failed_files_ = plain_label(failed.shown, this);
    failed_files_->setObjectName(QStringLiteral("failed_files"));
    failed_files_->setWordWrap(true);
    // Its joiners stay out of copies and speech; the details hold the names.
    failed_files_->setTextInteractionFlags(Qt::NoTextInteraction);
    failed_files_->setAccessibleName(failed.plain);
    // Two or three lines rather than a narrow column of names.
    failed_files_->setMinimumWidth(
        std::min(fontMetrics().horizontalAdvance(failed.plain),
                 fontMetrics().horizontalAdvance(QLatin1Char('M')) * 34));
    failed_files_->setVisible(!failed.plain.isEmpty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    if (const QStringList results = written_results(outcomes); !results.isEmpty()) {
        open_folder_ = buttons->addButton(window_texts::kOpenFolder, QDialogButtonBox::ActionRole);
        connect(open_folder_, &QPushButton::clicked, this,
                [results] { show_in_file_manager(results); });
    }

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(text_, 0, 1);
    layout->addWidget(counts_, 1, 1);
    layout->addWidget(failed_files_, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    layout->setColumnStretch(1, 1);

    if (const QString text = details_text(outcomes); !text.isEmpty()) {
        details_pane_ = new QPlainTextEdit(text, this);
        details_pane_->setObjectName(QStringLiteral("details"));
        details_pane_->setReadOnly(true);
        // One line per file, as long as it is: a wrapped list of paths cannot
        // be scanned.
        details_pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
        details_pane_->setAccessibleName(window_texts::kDetailsName);
        layout->addWidget(details_pane_, 4, 0, 1, 2);
        layout->setRowStretch(4, 1);
        details_button_ =
            buttons->addButton(details_button_text(false), QDialogButtonBox::ActionRole);
        connect(details_button_, &QPushButton::clicked, this,
                [this] { show_details(details_pane_->isHidden()); });
    }
    // Sizes are taken from here on, with the fonts and margins of the style.
    ensurePolished();
    show_details(false);
    ok_->setFocus();
}

QString CompletionBox::text() const {
    return text_->text();
}

QString CompletionBox::counts() const {
    return counts_->text();
}

QString CompletionBox::failed_files() const {
    return failed_files_text_;
}

QString CompletionBox::details() const {
    return details_pane_ != nullptr ? details_pane_->toPlainText() : QString();
}

void CompletionBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // As a message box does: a screen reader reads it out at once.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// Without its details the box keeps the size of its texts, as a message box
// does. With them it can be resized at will, and opens large enough for the
// longest line and about twenty of them, within the screen.
void CompletionBox::show_details(bool shown) {
    if (details_pane_ != nullptr) {
        details_pane_->setVisible(shown);
        details_button_->setText(details_button_text(shown));
    }
    setSizeGripEnabled(shown);
    if (!shown) {
        layout()->activate();
        setFixedSize(sizeHint());
        return;
    }
    const QSize compact = size();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();

    const QFontMetrics metrics = details_pane_->fontMetrics();
    int longest = 0;
    const QStringList lines = details_pane_->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    const int chrome = 2 * details_pane_->frameWidth() +
                       static_cast<int>(2 * details_pane_->document()->documentMargin()) +
                       details_pane_->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    const int pane_width = longest + chrome + margins.left() + margins.right();
    const int pane_height =
        static_cast<int>(std::min<qsizetype>(lines.size(), 20)) * metrics.lineSpacing() + chrome +
        layout()->spacing();
    QSize wanted(std::max(compact.width(), pane_width), compact.height() + pane_height);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        wanted = wanted.boundedTo(available.size() * 4 / 5);
        resize(wanted.expandedTo(minimumSizeHint()));
        // Grown from its top-left corner, it may now reach past the screen.
        QRect frame = frameGeometry();
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
        move(frame.topLeft());
        return;
    }
    resize(wanted);
}

CompletionBox* open_completion_box(QWidget* parent, const BatchOutcomes& outcomes) {
    auto* box = new CompletionBox(outcomes, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window != nullptr && !window->isActiveWindow()) {
        // Flashes the taskbar entry or bounces the Dock icon until the window
        // is activated; the box alone would sit unseen behind other windows.
        QApplication::alert(window);
        // Nor does it take the keyboard from the program in front, where the
        // user is typing: it waits to be turned to, from the taskbar or the
        // notification. Not modal then, since X11's Qt activates every modal
        // window it shows; nothing behind it works until it is closed anyway,
        // the window's controls being disabled.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
    } else {
        // As exec() would make it, without a loop of its own.
        box->setWindowModality(Qt::ApplicationModal);
    }
    box->show();
    return box;
}
