#include "app/video_converter_app.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/batch_stop.h"
#include "app/drop_target.h"
#include "app/progress_bar_accessible.h"
#include "app/sleep_inhibitor.h"
#include "app/window_colours.h"
#include "app/window_icon.h"
#include "app/window_texts.h"

namespace {

QPushButton* make_button(const QString& text, const QString& description, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(button_style_sheet());
    // Outside a dialog a push button takes only Space; auto-default ones take
    // Enter and Return as well, as people expect of the focused button.
    button->setAutoDefault(true);
    // The name is the button's text, whatever it reads at the time.
    button->setAccessibleDescription(description);
    return button;
}

}  // namespace

VideoConverterApp::VideoConverterApp(QWidget* root, ConversionBatch::Runner runner)
    : root(root), runner_(std::move(runner)) {
    root->setWindowTitle(window_texts::kTitle);
    root->setWindowIcon(window_icon());
    root->resize(400, 200);
    // Before any control exists: each takes from it the colours not given to it.
    QApplication::setPalette(dark_palette());
    read_progress_bars_as_text();

    label = new QLabel(window_texts::kPrompt, root);
    // Its accessible name is its text, whatever it reads at the time.
    label->setAccessibleDescription(window_texts::kCaptionDescription);
    select_button = make_button(window_texts::kSelect, window_texts::kSelectDescription, root);
    // Ctrl+O (Cmd+O on macOS); a disabled button takes no shortcut.
    select_button->setShortcut(QKeySequence::Open);
    progress = new QProgressBar(root);
    // A themed control: it keeps the style's colours, not the dark palette.
    progress->setPalette(progress->style()->standardPalette());
    progress->setOrientation(Qt::Horizontal);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    // Not drawn, but read out by screen readers as the bar's value.
    progress->setFormat(window_texts::kProgressIdle);
    progress->setAccessibleName(window_texts::kProgressName);
    progress->setAccessibleDescription(window_texts::kProgressDescription);
    progress->setFixedWidth(300);
    convert_button = make_button(window_texts::kStart, window_texts::kStartDescription, root);
    convert_button->setEnabled(false);
    // How tests and accessibility tools find the controls.
    label->setObjectName(QStringLiteral("label"));
    select_button->setObjectName(QStringLiteral("select_button"));
    progress->setObjectName(QStringLiteral("progress"));
    convert_button->setObjectName(QStringLiteral("convert_button"));

    QObject::connect(select_button, &QPushButton::clicked, root, [this] { select_files(); });
    QObject::connect(convert_button, &QPushButton::clicked, root,
                     [this] { convert_button_clicked(); });

    auto* column = new QVBoxLayout(root);
    // The window can be made no smaller than the column, so no text is cut:
    // a longer caption while a batch runs widens it if need be. Its size is
    // otherwise the one given above, larger than the column's.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    // The widest control never touches the window's edges.
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(select_button, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addWidget(convert_button, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    // Takes the rest of the height, so the column stays at the top.
    column->addStretch(1);

    drop_target_ = new DropTarget(
        [this] { return state_ != State::running; },
        [this](std::vector<std::string> files) { return choose_files(std::move(files)); }, root);
    drop_target_->attach(root);

    poll_timer_ = new QTimer(root);
    poll_timer_->setSingleShot(true);
    poll_timer_->setInterval(100);
    QObject::connect(poll_timer_, &QTimer::timeout, root, [this] { update_progress(); });

    add_stop_key();
    watch_for_close();
}

VideoConverterApp::~VideoConverterApp() {
    if (conversion_thread) {
        conversion_thread->wait();
    }
}
