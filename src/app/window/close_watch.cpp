#include "app/window/close_watch.h"

#include <QEvent>
#include <QWidget>

CloseWatch::CloseWatch(QWidget* window, std::function<void()> closed)
    : QObject(window), closed_(std::move(closed)) {
    window->installEventFilter(this);
}

bool CloseWatch::eventFilter(QObject* watched, QEvent* event) {
    // The window takes every close it is asked for: nothing in it refuses one.
    if (event->type() == QEvent::Close && watched == parent()) {
        closed_();
    }
    return false;
}
