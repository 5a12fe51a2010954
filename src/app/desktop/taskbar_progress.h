#pragma once

#include <QString>

// The batch's progress on the window's taskbar entry: on Linux the launcher
// entry's progress bar (the Unity launcher API, which KDE Plasma's task manager
// and the Ubuntu and GNOME docks read from the session bus), on macOS a
// percentage on the Dock tile's badge. Without a session bus nothing is shown
// and nothing is said: the window's own caption carries the same news.
//
// GUI thread only.
class TaskbarProgress {
public:
    // The desktop entry the launcher shows progress on, the desktop file
    // name that the application sets.
    static constexpr const char* kDesktopEntry = "video-converter";

    TaskbarProgress() = default;
    // Hides what is still shown: a window that has gone leaves no stale bar.
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // Shows fraction (0 to 1) done. After hide(), nothing is shown until begin().
    void begin();
    void show(double fraction);
    // Takes the progress off the entry; further calls do nothing.
    void hide();

private:
    bool active_ = false;
};
