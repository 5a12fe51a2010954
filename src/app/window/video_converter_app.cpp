#include "app/window/video_converter_app.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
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
    give_icon_after_first_paint(root);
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
    progress->setPalette(progress_bar_palette());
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
    auto* pause_button = make_button(window_texts::kPause, window_texts::kPauseDescription, root);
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
    // How tests and accessibility tools find the controls.
    label->setObjectName(QStringLiteral("label"));
    select_button->setObjectName(QStringLiteral("select_button"));
    progress->setObjectName(QStringLiteral("progress"));
    convert_button->setObjectName(QStringLiteral("convert_button"));
    details_toggle_->setObjectName(QStringLiteral("details_toggle"));

    QObject::connect(select_button, &QPushButton::clicked, root, [this] { select_files(); });
    QObject::connect(convert_button, &QPushButton::clicked, root,
                     [this] { handle(BatchLife::Event::button_pressed); });
    QObject::connect(details_toggle_, &QToolButton::toggled, root,
                     [this](bool shown) { show_file_list(shown); });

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
    // The pause control, shown only while a batch runs, beside the stop.
    auto* stop_and_pause = new QHBoxLayout;
    stop_and_pause->setContentsMargins(0, 0, 0, 0);
    stop_and_pause->addWidget(convert_button);
    stop_and_pause->addWidget(pause_button);
    start_row->addLayout(stop_and_pause, 0, 1, Qt::AlignHCenter);
    start_row->addWidget(details_toggle_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    start_row->setColumnStretch(0, 1);
    start_row->setColumnStretch(2, 1);
    start_row->setColumnMinimumWidth(0, details_toggle_->sizeHint().width());
    start_row->setColumnMinimumWidth(2, details_toggle_->sizeHint().width());
    column->addLayout(start_row);
    column->addSpacing(10);
    // The 详情 list goes here when first opened (build_file_list). Until then
    // this takes the rest of the height, so the column stays at the top.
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
    add_pause_control(pause_button);
    watch_for_close();
}

VideoConverterApp::~VideoConverterApp() {
    if (conversion_thread) {
        conversion_thread->wait();
    }
}

void VideoConverterApp::build_file_list() {
    file_list_ = new QTreeView(root);
    file_list_->setObjectName(QStringLiteral("file_list"));
    file_list_->setModel(file_states_);
    // A thousand rows cost a poll only the rows that changed: no row is
    // measured but the visible ones, and no column sized to its contents.
    file_list_->setUniformRowHeights(true);
    file_list_->setRootIsDecorated(false);
    file_list_->setItemsExpandable(false);
    file_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    file_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    file_list_->setTextElideMode(Qt::ElideMiddle);
    // A failure's reason is the longest text; the state gets what the name
    // leaves, and grows with the window.
    file_list_->header()->setStretchLastSection(true);
    file_list_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    file_list_->header()->resizeSection(
        0, file_list_->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 18);
    // Few rows at least: at scale 2 the window with its list must still fit a
    // 1280 x 900 screen.
    file_list_->setMinimumHeight(file_list_->header()->sizeHint().height() +
                                 4 * (file_list_->fontMetrics().height() + 6));
    file_list_->setAccessibleName(window_texts::kFileListName);
    // Enter, or a double click.
    QObject::connect(file_list_, &QTreeView::activated, root,
                     [this](const QModelIndex& index) { show_file(index.row()); });
    // A person at the keyboard reads the row they move to whole, as the
    // pointer's tooltip shows it: the state's cell may cut a long reason.
    QObject::connect(file_list_->selectionModel(), &QItemSelectionModel::currentChanged, root,
                     [this](const QModelIndex& current) {
                         if (!current.isValid() || !file_list_->hasFocus()) {
                             return;
                         }
                         const QModelIndex state = current.siblingAtColumn(1);
                         const QRect cell = file_list_->visualRect(state);
                         QToolTip::showText(file_list_->viewport()->mapToGlobal(cell.bottomLeft()),
                                            state.data(Qt::ToolTipRole).toString(),
                                            file_list_->viewport(), cell);
                     });
    add_list_editing();
    auto* column = static_cast<QVBoxLayout*>(root->layout());
    // Before the last stretch, which it then takes the place of.
    column->insertWidget(column->count() - 1, file_list_, 1);
}

void VideoConverterApp::show_file_list(bool shown) {
    details_toggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    // Built when first opened: a window that never shows it starts as fast
    // as a bare one.
    if (file_list_ == nullptr) {
        if (!shown) {
            return;
        }
        build_file_list();
    }
    if (shown == file_list_->isVisible()) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(root->layout());
    // The list, not the empty space below it, grows with the window.
    column->setStretch(column->count() - 1, shown ? 0 : 1);
    if (shown) {
        size_without_list_ = root->size();
        file_list_->show();
        root->layout()->activate();
        // Wide enough for a name and its state beside it, tall enough for the
        // list; never smaller than the person made it, nor than the screen.
        QSize wanted = root->size().expandedTo(QSize(560, 0)).expandedTo(root->minimumSize());
        if (const QScreen* screen = root->screen()) {
            const QRect room = screen->availableGeometry();
            const QSize frame = root->frameGeometry().size() - root->size();
            wanted = wanted.boundedTo(room.size() - frame);
            const QRect placed(root->frameGeometry().topLeft(), wanted + frame);
            if (!room.contains(placed)) {
                root->move(room.topLeft());
            }
        }
        root->resize(wanted);
        size_with_list_ = root->size();
        return;
    }
    // Back to the size it had, unless the person has since given it one.
    const bool resized_by_person = root->size() != size_with_list_;
    file_list_->hide();
    root->layout()->activate();
    if (!resized_by_person && size_without_list_.isValid()) {
        root->resize(size_without_list_.expandedTo(root->minimumSize()));
    }
}

void VideoConverterApp::show_file(int row) {
    const std::string result = file_states_->converted_result(row);
    if (!result.empty()) {
        show_in_file_manager({QFile::decodeName(QByteArray::fromStdString(result))});
    }
}
