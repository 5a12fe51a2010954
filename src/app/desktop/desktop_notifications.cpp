#include "app/desktop/desktop_notifications.h"

namespace {

// Only keeps a service that never answers from holding up the program's end.
constexpr int kDeliveryCeilingMs = 5000;

}  // namespace

#ifdef __APPLE__

#include "app/desktop/user_notification.h"

struct DesktopNotifications::Sent {};

DesktopNotifications::DesktopNotifications(std::function<void(const QString& key)> /*act*/)
    : sent_(std::make_unique<Sent>()) {}

void DesktopNotifications::send(const QString& summary, const QString& body, Kind /*kind*/,
                                const std::vector<Action>& /*actions*/) {
    post_user_notification(summary, body);
}

DesktopNotifications::~DesktopNotifications() {
    wait_for_user_notifications(kDeliveryCeilingMs);
}

#else

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <set>

#include "app/desktop/taskbar_progress.h"
#include "app/texts/window_texts.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The service tells every client of every notice's actions: only those of the
// notices sent here are taken.
class ActionListener : public QObject {
    Q_OBJECT

public:
    explicit ActionListener(std::function<void(uint id, const QString& key)> heard)
        : heard_(std::move(heard)) {}

public slots:
    void action_invoked(uint id, const QString& key) { heard_(id, key); }

private:
    std::function<void(uint id, const QString& key)> heard_;
};

// The desktop's notification categories and urgencies (low 0, normal 1).
QVariantMap hints_for(DesktopNotifications::Kind kind, const QString& entry) {
    using Kind = DesktopNotifications::Kind;
    QString category = QStringLiteral("transfer");
    uchar urgency = 1;
    switch (kind) {
        case Kind::goes_on:
            break;
        case Kind::done:
            category = QStringLiteral("transfer.complete");
            break;
        case Kind::failed:
            category = QStringLiteral("transfer.error");
            break;
        case Kind::stopped:
            // What the user asked for: no news worth interrupting them.
            urgency = 0;
            break;
    }
    return {{QStringLiteral("desktop-entry"), entry},
            {QStringLiteral("category"), category},
            {QStringLiteral("urgency"), QVariant::fromValue(urgency)}};
}

}  // namespace

// Calls not yet answered; once one is, its message has reached the service.
struct DesktopNotifications::Sent {
    std::vector<QDBusPendingCall> calls;
    // The latest notice: its call, until its id is known, and then its id.
    std::optional<QDBusPendingCall> latest;
    uint latest_id = 0;
    std::set<uint> ids;
    std::function<void(const QString& key)> act;
    std::unique_ptr<ActionListener> listener;
    bool listening = false;

    void take_latest_id() {
        if (!latest) {
            return;
        }
        latest->waitForFinished();
        const QDBusPendingReply<uint> reply(*latest);
        latest.reset();
        if (reply.isValid()) {
            latest_id = reply.value();
            ids.insert(latest_id);
        }
    }
};

DesktopNotifications::DesktopNotifications(std::function<void(const QString& key)> act)
    : sent_(std::make_unique<Sent>()) {
    sent_->act = std::move(act);
    if (!sent_->act) {
        return;
    }
    sent_->listener =
        std::make_unique<ActionListener>([sent = sent_.get()](uint id, const QString& key) {
            // An answer may still be on its way for the latest notice.
            if (sent->latest && sent->latest->isFinished()) {
                sent->take_latest_id();
            }
            if (sent->ids.count(id) > 0) {
                sent->act(key);
            }
        });
}

void DesktopNotifications::send(const QString& summary, const QString& body, Kind kind,
                                const std::vector<Action>& actions) {
    // The session bus is first reached here, not at the window's start,
    // which it would slow down: most runs send no notice at all. Listening
    // begins before the first notice goes out, so none of its actions is
    // missed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (sent_->listener && !sent_->listening) {
        sent_->listening = bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"),
                                       sent_->listener.get(), SLOT(action_invoked(uint, QString)));
    }
    sent_->take_latest_id();
    // The desktop entry's name is also its icon's, which the service finds in
    // the icon theme as the launcher does.
    const QString entry = QString::fromLatin1(TaskbarProgress::kDesktopEntry);
    QStringList action_list;
    for (const Action& action : actions) {
        action_list << action.key << action.label;
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << window_texts::kTitle << sent_->latest_id << entry << summary << body << action_list
           << hints_for(kind, entry) << -1;
    std::erase_if(sent_->calls, [](const QDBusPendingCall& call) { return call.isFinished(); });
    sent_->calls.push_back(bus.asyncCall(notify, kDeliveryCeilingMs));
    sent_->latest = sent_->calls.back();
}

DesktopNotifications::~DesktopNotifications() {
    for (QDBusPendingCall& call : sent_->calls) {
        call.waitForFinished();
    }
}

#include "desktop_notifications.moc"

#endif
