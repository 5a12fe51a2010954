#include <QAction>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/texts/window_texts.h"
#include "app/window/file_states.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::add_list_editing() {
    // Several rows are taken out at once, as a person selects them.
    file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* remove = new QAction(window_texts::kRemoveRows, file_list_);
    remove->setObjectName(QStringLiteral("remove_rows"));
    remove->setShortcut(QKeySequence::Delete);
    // Only in the list: Delete elsewhere (a dialog's field) is not its.
    remove->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(remove, &QAction::triggered, root, [this] { remove_rows(selected_rows()); });
    file_list_->addAction(remove);
    file_list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(file_list_, &QWidget::customContextMenuRequested, root,
                     [this](const QPoint& at) { open_list_menu(at); });
}

void VideoConverterApp::open_list_menu(const QPoint& at) {
    // Not exec(): no event loop of its own runs while the batch's life goes
    // on; each entry asks the life again when chosen.
    auto* menu = new QMenu(file_list_);
    menu->setObjectName(QStringLiteral("list_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* add = menu->addAction(window_texts::kAddFiles, root, [this] { select_files(); });
    add->setObjectName(QStringLiteral("add_files"));
    add->setEnabled(life_.accepts_files());
    const std::vector<int> rows = selected_rows();
    QAction* remove =
        menu->addAction(window_texts::kRemoveRows, root, [this, rows] { remove_rows(rows); });
    remove->setObjectName(QStringLiteral("remove_rows"));
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(
        std::any_of(rows.begin(), rows.end(), [this](int row) { return removable(row); }));
    QAction* clear = menu->addAction(window_texts::kClearRows, root, [this] {
        std::vector<int> all(static_cast<std::size_t>(file_states_->rowCount()));
        for (std::size_t row = 0; row < all.size(); ++row) {
            all[row] = static_cast<int>(row);
        }
        remove_rows(std::move(all));
    });
    clear->setObjectName(QStringLiteral("clear_rows"));
    // A running batch is emptied by its stop, not row by row.
    clear->setEnabled(state() == State::chosen);
    menu->popup(file_list_->viewport()->mapToGlobal(at));
}

std::vector<int> VideoConverterApp::selected_rows() const {
    std::vector<int> rows;
    if (file_list_ != nullptr) {
        for (const QModelIndex& index : file_list_->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
    }
    return rows;
}

bool VideoConverterApp::removable(int row) const {
    if (row < 0 || row >= file_states_->rowCount()) {
        return false;
    }
    if (state() == State::chosen) {
        return true;
    }
    // While a batch runs, only a file of its own still waiting for its turn:
    // one under way is stopped with the batch, not by itself. A batch being
    // stopped, or over, holds what it holds.
    if (state() != State::running && state() != State::asking && state() != State::paused &&
        state() != State::paused_asking) {
        return false;
    }
    const std::optional<std::size_t> place = file_states_->place(row);
    return place && batch_ && batch_->removable(*place);
}

std::size_t VideoConverterApp::remove_rows(std::vector<int> rows) {
    // From the bottom up, so that every row still means the file it meant.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return !removable(row); });
    const std::size_t before = video_files.size();
    leaving_rows_ = std::move(rows);
    handle(BatchLife::Event::files_removed,
           {.files = leaving_rows_.size(), .files_left = before - leaving_rows_.size()});
    leaving_rows_.clear();
    return before - video_files.size();
}

void VideoConverterApp::take_out_of_selection() {
    for (const int row : leaving_rows_) {
        video_files.erase(video_files.begin() + row);
        file_states_->remove(row);
    }
    if (video_files.empty()) {
        convert_button->setEnabled(false);
        label->setText(window_texts::kPrompt);
        return;
    }
    label->setText(window_texts::kChosen.arg(video_files.size()));
}

void VideoConverterApp::take_out_of_batch() {
    for (const int row : leaving_rows_) {
        const std::optional<std::size_t> place = file_states_->place(row);
        // Its turn may have come since it was asked for.
        if (place && batch_ && batch_->remove_waiting(*place)) {
            video_files.erase(video_files.begin() + row);
            file_states_->remove(row);
        }
    }
}

void VideoConverterApp::add_to_batch() {
    const std::vector<std::string> added = std::exchange(offered_, {});
    // Nothing taken when the batch has just handed over its last file: they
    // wait in the selection for the next start.
    const std::optional<std::size_t> first = batch_ ? batch_->add(added) : std::nullopt;
    video_files.insert(video_files.end(), added.begin(), added.end());
    file_states_->append(added, first);
}
