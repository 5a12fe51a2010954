#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch/progress_queue.h"
#include "convert/job/job_outcome.h"

// The batch's files in the order chosen, each with where it is, for the
// window's 详情 list: 等待, 正在转换 42%, then how it ended. Two columns: the
// file's name (its path as the tooltip) and its state.
//
// Kept up to date from the progress queue's changes alone, so that a poll
// costs what changed, not the batch's size; the end's outcomes then say the
// last word on every file.
class FileStates : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit FileStates(QObject* parent = nullptr);

    // Every file waiting; with `batch`, the rows are the batch's places
    // from 0, in order.
    void reset(const std::vector<std::string>& sources, bool batch = false);
    // Files that join the list at its end, waiting: the batch's places from
    // `first_place` on, or (none) files for the next start only.
    void append(const std::vector<std::string>& sources,
                std::optional<std::size_t> first_place = std::nullopt);
    // Takes `row` out.
    void remove(int row);
    // The batch's place the file in `row` has; none for a file chosen for
    // the next start.
    std::optional<std::size_t> place(int row) const;
    // Whether the file in `row` is still waiting for its turn.
    bool waiting(int row) const;
    void apply(const std::vector<SourceChange>& changes);
    void finish(const BatchOutcomes& outcomes);

    // The result of the file in `row`, when it was converted; empty otherwise.
    std::string converted_result(int row) const;
    QString state_text(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    struct Row {
        std::string source;
        std::string result;
        SourceState state;
        // Places only grow down the list: a row is found by its place in
        // logarithmic time. kNoPlace sorts after every place.
        std::size_t place = kNoPlace;
    };
    // The row of `place`, or -1.
    int row_of(std::size_t place) const;
    std::vector<Row> rows_;
};

// E.g. "正在转换 42%", "失败：磁盘已满（No space left on device）".
QString file_state_text(const SourceState& state);
