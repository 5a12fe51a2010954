#pragma once

#include <QString>
#include <memory>

// Notices on the desktop, for news a person who is not looking at the window
// should still get: on Linux through the notification service on the session
// bus (org.freedesktop.Notifications), with the launcher entry's icon; on macOS
// through the user notification centre. Sending never waits for the service;
// without one (or without a session bus) nothing is shown and nothing is said.
//
// GUI thread only.
class DesktopNotifications {
public:
    DesktopNotifications();
    // Waits until what was sent has been taken, a few seconds at most: the
    // process may end right after.
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void send(const QString& summary, const QString& body);

    struct Sent;

private:
    std::unique_ptr<Sent> sent_;
};
