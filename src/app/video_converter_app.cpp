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
#include "app/sleep_inhibitor.h"
#include "app/window_colours.h"
#include "app/window_texts.h"

namespace {

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(button_style_sheet());
    return button;
}

}  // namespace

VideoConverterApp::VideoConverterApp(QWidget* root, ConversionBatch::Runner runner)
    : root(root), runner_(std::move(runner)) {
    root->setWindowTitle(window_texts::kTitle);
    root->resize(400, 200);
    // Before any control exists: each takes from it the colours not given to it.
    QApplication::setPalette(dark_palette());

    label = new QLabel(window_texts::kPrompt, root);
    select_button = make_button(window_texts::kSelect, root);
    progress = new QProgressBar(root);
    // A themed control: it keeps the style's colours, not the dark palette.
    progress->setPalette(progress->style()->standardPalette());
    progress->setOrientation(Qt::Horizontal);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedWidth(300);
    convert_button = make_button(window_texts::kStart, root);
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
    // The window keeps the size it is given: with the default constraint Qt
    // would make the column's size the window's minimum.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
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
