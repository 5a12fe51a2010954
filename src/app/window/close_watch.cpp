/*
 * Filters a window's close events and lets a callback turn a close into a hide.
 */
#include "app/window/close_watch.h"

#include <QEvent>
#include <QWidget>

CloseWatch::CloseWatch(QWidget* window, std::function<bool()> closed)
    : QObject(window), closed_(std::move(closed)) {
    window->installEventFilter(this);
}

bool CloseWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == parent()) {
        if (closed_()) {
            qobject_cast<QWidget*>(watched)->hide();
            // Ignored, the event tells Qt the close is refused; true keeps it from the window.
            event->ignore();
            return true;
        }
    }
    return false;
}
