/*
 * Swallows the keys that holds() names, press and release alike, while the timer started by arm()
 * is young.
 */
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
    // Before the first arm() the timer is invalid, so no key is held.
    return armed_.isValid() && holds(static_cast<QKeyEvent*>(event)->key(), armed_.elapsed());
}

bool EarlyKeyGuard::holds(int key, qint64 since_arm_ms) {
    // Return at 999 ms is held; at 1000 ms it passes.
    if (since_arm_ms < 0 || since_arm_ms >= kQuietMs) {
        return false;
    }
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}
