/*
 * Gathers file-open events in a list, which a zero-length timer armed by the first of them turns
 * into one selection, and lets every other event pass.
 */
#include "app/desktop/file_open_filter.h"

#include <QFileOpenEvent>
#include <QTimer>

FileOpenFilter::FileOpenFilter(TakeSelection take_selection, QObject* parent)
    : QObject(parent), take_selection_(std::move(take_selection)) {}

bool FileOpenFilter::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() != QEvent::FileOpen) {
        return false;
    }
    if (pending_.isEmpty()) {
        // Runs once the events already waiting, the rest of this group, are in.
        QTimer::singleShot(0, this, &FileOpenFilter::take_pending);
    }
    pending_.append(static_cast<QFileOpenEvent*>(event)->url());
    return true;
}

void FileOpenFilter::take_pending() {
    std::vector<std::string> videos = videos_from_drop(pending_);
    // Emptied even when no video was found, since only an empty list makes the next event arm the
    // timer.
    pending_.clear();
    if (!videos.empty()) {
        take_selection_(std::move(videos));
    }
}
