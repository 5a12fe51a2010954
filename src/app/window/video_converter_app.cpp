#include "app/window/video_converter_app.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include "app/batch/batch_stop.h"
#include "app/desktop/drop_target.h"
#include "app/desktop/file_manager.h"
#include "app/desktop/sleep_inhibitor.h"
#include "app/texts/window_texts.h"
#include "app/window/early_key_guard.h"
#include "app/window/file_states.h"
#include "app/window/progress_bar_accessible.h"
#include "app/window/window_colours.h"
#include "app/window/window_icon.h"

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
    : root(root)
    , runner_(std::move(runner))
    , notifications_([this](const QString& key) { notice_action(key); }) {
    root->setWindowTitle(window_texts::kTitle);
    root->setWindowIcon(window_icon());
    root->resize(400, 200);
    // Before any control exists: each takes from it the colours not given to it.
    QApplication::setPalette(dark_palette());
    read_progress_bars_as_text();
    root->setProperty(kMainWindowProperty, true);

    label = new QLabel(window_texts::kPrompt, root);
    // Its accessible name is its text, whatever it reads at the time.
    label->setAccessibleDescription(window_texts::kCaptionDescription);
    select_button = make_button(window_texts::kSelect, window_texts::kSelectDescription, root);
    // Ctrl+O (Cmd+O on macOS); a disabled button takes no shortcut.
    select_button->setShortcut(QKeySequence::Open);
    progress = new QProgressBar(root);
    // A themed control: it keeps the style's colours, not the dark palette,
    // but for a fill dark enough to stand out from its light trough (5:1;
    // the style's own blue gave 2.9:1, under WCAG's 3:1 for a control).
    QPalette bar_colours = progress->style()->standardPalette();
    bar_colours.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xb2));
    progress->setPalette(bar_colours);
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
    convert_keys_ = new EarlyKeyGuard(convert_button);
    details_toggle_ = new QToolButton(root);
    details_toggle_->setText(window_texts::kDetailsToggle);
    details_toggle_->setCheckable(true);
    details_toggle_->setAutoRaise(true);
    details_toggle_->setArrowType(Qt::RightArrow);
    details_toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    details_toggle_->setFocusPolicy(Qt::StrongFocus);
    details_toggle_->setAccessibleName(window_texts::kDetailsToggle);
    details_toggle_->setAccessibleDescription(window_texts::kDetailsToggleDescription);
    file_states_ = new FileStates(root);
    file_list_ = new QTreeView(root);
    file_list_->setModel(file_states_);
    // A thousand rows cost a poll only the rows that changed: no row is
    // measured but the visible ones, and no column sized to its contents.
    file_list_->setUniformRowHeights(true);
    file_list_->setRootIsDecorated(false);
    file_list_->setItemsExpandable(false);
    file_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    file_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    file_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    file_list_->setTextElideMode(Qt::ElideMiddle);
    file_list_->header()->setStretchLastSection(false);
    file_list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    file_list_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    file_list_->header()->resizeSection(
        1, file_list_->fontMetrics().horizontalAdvance(QStringLiteral("跳过（已存在）MMMM")));
    file_list_->setMinimumHeight(file_list_->header()->sizeHint().height() +
                                 8 * (file_list_->fontMetrics().height() + 6));
    file_list_->setAccessibleName(window_texts::kFileListName);
    file_list_->hide();
    // How tests and accessibility tools find the controls.
    label->setObjectName(QStringLiteral("label"));
    select_button->setObjectName(QStringLiteral("select_button"));
    progress->setObjectName(QStringLiteral("progress"));
    convert_button->setObjectName(QStringLiteral("convert_button"));
    details_toggle_->setObjectName(QStringLiteral("details_toggle"));
    file_list_->setObjectName(QStringLiteral("file_list"));

    QObject::connect(select_button, &QPushButton::clicked, root, [this] { select_files(); });
    QObject::connect(convert_button, &QPushButton::clicked, root,
                     [this] { handle(BatchLife::Event::button_pressed); });
    QObject::connect(details_toggle_, &QToolButton::toggled, root,
                     [this](bool shown) { show_file_list(shown); });
    // Enter, or a double click.
    QObject::connect(file_list_, &QTreeView::activated, root,
                     [this](const QModelIndex& index) { show_file(index.row()); });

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
    // The toggle sits at the row's right end, out of the column's way: the
    // start button stays centred, and the window's size is what it was.
    auto* start_row = new QGridLayout;
    start_row->setContentsMargins(0, 0, 0, 0);
    start_row->addWidget(convert_button, 0, 1, Qt::AlignHCenter);
    start_row->addWidget(details_toggle_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    start_row->setColumnStretch(0, 1);
    start_row->setColumnStretch(2, 1);
    start_row->setColumnMinimumWidth(0, details_toggle_->sizeHint().width());
    start_row->setColumnMinimumWidth(2, details_toggle_->sizeHint().width());
    column->addLayout(start_row);
    column->addSpacing(10);
    column->addWidget(file_list_, 1);
    // Takes the rest of the height, so the column stays at the top.
    column->addStretch(1);

    drop_target_ = new DropTarget(
        [this] { return life_.accepts_files(); },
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

void VideoConverterApp::show_file_list(bool shown) {
    details_toggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (shown == file_list_->isVisible()) {
        return;
    }
    if (shown) {
        size_without_list_ = root->size();
        file_list_->show();
        // Wide enough for a name and its state beside it.
        root->resize(std::max(root->width(), 560), root->height());
        return;
    }
    file_list_->hide();
    root->layout()->activate();
    if (size_without_list_.isValid()) {
        root->resize(size_without_list_.expandedTo(root->minimumSize()));
    }
}

void VideoConverterApp::show_file(int row) {
    const std::string result = file_states_->converted_result(row);
    if (!result.empty()) {
        show_in_file_manager({QFile::decodeName(QByteArray::fromStdString(result))});
    }
}
