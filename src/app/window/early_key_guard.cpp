#include "app/window/early_key_guard.h"

#include <QAbstractButton>
#include <QKeyEvent>

EarlyKeyGuard::EarlyKeyGuard(QAbstractButton* button) : QObject(button) {
    button->installEventFilter(this);
}

void EarlyKeyGuard::arm() {
    armed_.start();
}

bool EarlyKeyGuard::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    if (!armed_.isValid() || armed_.elapsed() >= kQuietMs) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}
