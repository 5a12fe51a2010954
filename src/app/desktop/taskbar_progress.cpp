/*
 * Publishes a batch's progress to the desktop, through the one of two publish() versions that the
 * platform selects. The active_ flag gates it: begin() sets the flag without showing anything,
 * show() publishes only while it is set, and hide() clears it and publishes the removal once.
 */
#include "app/desktop/taskbar_progress.h"

#include <cmath>

#ifdef __APPLE__

#include "app/desktop/dock_badge.h"

namespace {

void publish(bool visible, double fraction) {
    // Rounded down, so 0.996 shows as 99% and 100% waits for the whole batch.
    set_dock_badge(visible ? QStringLiteral("%1%").arg(static_cast<int>(std::floor(fraction * 100)))
                           : QString());
}

}  // namespace

#else

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

// Any path will do: launchers match the signal by the URI it carries.
const QString kObjectPath = QStringLiteral("/io/github/videoconverter/VideoConverter");

void publish(bool visible, double fraction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // When hiding, only the visibility is sent, without a fraction.
    QVariantMap properties{{QStringLiteral("progress-visible"), visible}};
    if (visible) {
        properties.insert(QStringLiteral("progress"), fraction);
    }
    update << QStringLiteral("application://%1.desktop")
                  .arg(QLatin1String(TaskbarProgress::kDesktopEntry))
           << properties;
    bus.send(update);
}

}  // namespace

#endif

TaskbarProgress::~TaskbarProgress() {
    hide();
}

void TaskbarProgress::begin() {
    active_ = true;
}

void TaskbarProgress::show(double fraction) {
    if (active_) {
        publish(true, fraction);
    }
}

void TaskbarProgress::hide() {
    // Also keeps the destructor from publishing anything when begin() was never called or hide()
    // has already run.
    if (active_) {
        active_ = false;
        publish(false, 0);
    }
}
