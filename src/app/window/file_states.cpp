/*
 * Keeps the rows behind a two-column list and turns each row's state into words. reset() and
 * append() fill rows_, apply() moves single rows on as changes arrive, and finish() overwrites the
 * batch's rows with their outcomes. Row numbers and batch places part ways once remove() has taken
 * a row out, so changes reach their row through row_of(), whose binary search needs the places to
 * grow down the list. Each change to rows_ is announced through the model's signals, which keeps
 * attached views in step.
 */
#include "app/window/file_states.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "app/texts/window_texts.h"
#include "convert/publish/result_names.h"

namespace {

QString path_text(const std::string& path) {
    // Paths are the file system's bytes.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

QString file_state_text(const SourceState& state) {
    switch (state.phase) {
        case SourceState::Phase::waiting:
            return window_texts::kFileWaiting;
        case SourceState::Phase::encoding:
            // Without a duration there is nothing to divide by, so no share is shown. Otherwise 30
            // of 70 gives 42.86 and reads 42, while 70 of 70 gives 100 and is held at 99.
            if (state.duration <= 0) {
                return window_texts::kFileConverting;
            }
            // Rounded down, and short of the whole until the file has ended.
            return window_texts::kFileConvertingShare.arg(std::clamp(
                static_cast<int>(std::floor(state.encoded / state.duration * 100)), 0, 99));
        // The result is read only once the phase is ended.
        case SourceState::Phase::ended:
            break;
    }
    switch (state.result) {
        case JobResult::converted:
            return window_texts::kFileConverted;
        case JobResult::skipped:
            return window_texts::kFileSkipped;
        case JobResult::failed:
        case JobResult::error:
            // With no reason to fill in, the text is cut before its full-width colon, leaving the
            // bare word for failure.
            return state.reason.empty()
                       ? window_texts::kFileFailed.left(window_texts::kFileFailed.indexOf(u'：'))
                       : window_texts::kFileFailed.arg(QString::fromStdString(state.reason));
        case JobResult::stopped:
            return window_texts::kFileStopped;
        case JobResult::not_started:
            return window_texts::kFileNotStarted;
    }
    return {};
}

FileStates::FileStates(QObject* parent) : QAbstractTableModel(parent) {}

void FileStates::reset(const std::vector<std::string>& sources, bool batch) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(sources.size());
    for (const std::string& source : sources) {
        // The size is read before the row goes in, so the first file gets place 0 and the second
        // 1. The result path is provisional until finish() sets the outcome's.
        rows_.push_back({source, output_path_for(source), {}, batch ? rows_.size() : kNoPlace});
    }
    endResetModel();
}

void FileStates::append(const std::vector<std::string>& sources,
                        std::optional<std::size_t> first_place) {
    // An empty insert would give beginInsertRows() a last row before its first, which Qt forbids.
    if (sources.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(sources.size()) - 1);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // With first_place 5, two files get places 5 and 6. They must lie above the places already
        // listed, and no row without a place may come before them, or row_of() would miss rows.
        rows_.push_back({sources[i],
                         output_path_for(sources[i]),
                         {},
                         first_place ? *first_place + i : kNoPlace});
    }
    endInsertRows();
}

void FileStates::remove(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    beginRemoveRows({}, row, row);
    // The rows below move up but keep their places: without row 1, places 0, 1, 2 become 0, 2, and
    // place 2 is now found at row 1.
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

std::optional<std::size_t> FileStates::place(int row) const {
    if (row < 0 || row >= rowCount() || rows_[static_cast<std::size_t>(row)].place == kNoPlace) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row)].place;
}

bool FileStates::waiting(int row) const {
    return row >= 0 && row < rowCount() &&
           rows_[static_cast<std::size_t>(row)].state.phase == SourceState::Phase::waiting;
}

int FileStates::row_of(std::size_t place) const {
    // With places 0, 2, 3, a search for 2 gives row 1. A search for 1 stops at that same row,
    // whose place differs, and so gives -1.
    const auto found =
        std::lower_bound(rows_.begin(), rows_.end(), place,
                         [](const Row& row, std::size_t p) { return row.place < p; });
    return found != rows_.end() && found->place == place ? static_cast<int>(found - rows_.begin())
                                                         : -1;
}

void FileStates::apply(const std::vector<SourceChange>& changes) {
    for (const SourceChange& change : changes) {
        const int row = row_of(change.source);
        // A change may still arrive for a file already taken out of the list; it is dropped.
        if (row < 0) {
            continue;
        }
        rows_[static_cast<std::size_t>(row)].state = change.state;
        emit dataChanged(index(row, 1), index(row, 1), {Qt::DisplayRole});
    }
}

void FileStates::finish(const BatchOutcomes& outcomes) {
    // The batch's rows lead the list, in place order, as its outcomes do;
    // files chosen for the next start follow, waiting.
    const auto batch_rows = static_cast<std::size_t>(std::count_if(
        rows_.begin(), rows_.end(), [](const Row& row) { return row.place != kNoPlace; }));
    // Outcomes are matched to rows by position alone, so a differing count leaves every row as it
    // is. An empty batch has no last row to announce below.
    if (outcomes.size() != batch_rows || outcomes.empty()) {
        return;
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SourceState& state = rows_[i].state;
        state.phase = SourceState::Phase::ended;
        state.result = outcomes[i].result;
        state.reason = outcomes[i].reason.chinese;
        rows_[i].result = outcomes[i].output_path;
    }
    emit dataChanged(index(0, 1), index(static_cast<int>(outcomes.size()) - 1, 1),
                     {Qt::DisplayRole});
}

std::string FileStates::converted_result(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const Row& found = rows_[static_cast<std::size_t>(row)];
    // The row holds a result path from the start, so phase and result must both confirm the
    // conversion before it is given out.
    const bool converted = found.state.phase == SourceState::Phase::ended &&
                           found.state.result == JobResult::converted;
    return converted ? found.result : std::string();
}

QString FileStates::state_text(int row) const {
    return row >= 0 && row < rowCount()
               ? file_state_text(rows_[static_cast<std::size_t>(row)].state)
               : QString();
}

int FileStates::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileStates::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant FileStates::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return index.column() == 0 ? QFileInfo(path_text(row.source)).fileName()
                                   : file_state_text(row.state);
    }
    if (role == Qt::ToolTipRole) {
        return index.column() == 0 ? path_text(row.source) : file_state_text(row.state);
    }
    // What a screen reader says of either cell: the row whole, the state
    // uncut, however narrow its column.
    if (role == Qt::AccessibleDescriptionRole) {
        return QFileInfo(path_text(row.source)).fileName() + QStringLiteral("：") +
               file_state_text(row.state);
    }
    return {};
}

QVariant FileStates::headerData(int section, Qt::Orientation orientation, int role) const {
    // Rows get no header text, where Qt's default would number them.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? window_texts::kFileColumn : window_texts::kStateColumn;
}
