#include "app/desktop_notifications.h"

namespace {

// Only keeps a service that never answers from holding up the program's end.
constexpr int kDeliveryCeilingMs = 5000;

}  // namespace

#ifdef __APPLE__

#include "app/user_notification.h"

struct DesktopNotifications::Sent {};

void DesktopNotifications::send(const QString& summary, const QString& body) {
    post_user_notification(summary, body);
}

DesktopNotifications::~DesktopNotifications() {
    wait_for_user_notifications(kDeliveryCeilingMs);
}

#else

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "app/taskbar_progress.h"
#include "app/window_texts.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// Calls not yet answered; once one is, its message has reached the service.
struct DesktopNotifications::Sent {
    std::vector<QDBusPendingCall> calls;
};

void DesktopNotifications::send(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The desktop entry's name is also its icon's, which the service finds in
    // the icon theme as the launcher does.
    const QString entry = QString::fromLatin1(TaskbarProgress::kDesktopEntry);
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << window_texts::kTitle << 0U << entry << summary << body << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << -1;
    std::erase_if(sent_->calls, [](const QDBusPendingCall& call) { return call.isFinished(); });
    sent_->calls.push_back(bus.asyncCall(notify, kDeliveryCeilingMs));
}

DesktopNotifications::~DesktopNotifications() {
    for (QDBusPendingCall& call : sent_->calls) {
        call.waitForFinished();
    }
}

#endif

DesktopNotifications::DesktopNotifications() : sent_(std::make_unique<Sent>()) {}
