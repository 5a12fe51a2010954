#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Notices on the desktop, for news a person who is not looking at the window
// should still get: on Linux through the notification service on the session
// bus (org.freedesktop.Notifications), with the launcher entry's icon; on macOS
// through the user notification centre. Sending never waits for the service
// (but for the answer to the one before, see send()); without one (or without
// a session bus) nothing is shown and nothing is said.
//
// GUI thread only.
class DesktopNotifications {
public:
    // What a notice is about, which the desktop may show differently: a
    // failure stands out more than a stop the user asked for.
    enum class Kind { goes_on, done, failed, stopped };
    // A button on the notice; the key kDefaultAction is the click on the
    // notice itself, which has no button.
    struct Action {
        QString key;
        QString label;
    };
    static inline const QString kDefaultAction = QStringLiteral("default");

    // `act` is called with an action's key when the user chooses it on one of
    // the notices sent here.
    explicit DesktopNotifications(std::function<void(const QString& key)> act = {});
    // Waits until what was sent has been taken, a few seconds at most: the
    // process may end right after.
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Replaces the notice sent before, which is stale news by now (the batch
    // that was going on has ended). Should the service not yet have answered
    // the one before, waits for that answer, a few seconds at most.
    void send(const QString& summary, const QString& body, Kind kind,
              const std::vector<Action>& actions = {});

    struct Sent;

private:
    std::unique_ptr<Sent> sent_;
};
