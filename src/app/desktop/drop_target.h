#pragma once

#include <QObject>
#include <functional>

#include "app/desktop/videos_from_drop.h"

class QDropEvent;
class QWidget;

// Lets the user drop videos and folders of videos on a widget to make them the
// selection (see videos_from_drop). The pointer shows over the widget whether
// the drop would be taken: only while accepting() says so, and only when the
// drag brings a video.
class DropTarget : public QObject {
public:
    DropTarget(std::function<bool()> accepting, TakeSelection take_selection,
               QObject* parent = nullptr);

    // Makes widget, and with it every child that takes no drops of its own,
    // a place to drop files on.
    void attach(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Accepts event, when take and the drag offers an action that leaves the
    // dragged files where they are, or else ignores it.
    static void answer(QDropEvent* event, bool take);

    std::function<bool()> accepting_;
    TakeSelection take_selection_;
    // Whether the drag now over the widget brings a video; found once when it
    // enters, since a folder's listing is read to know.
    bool drag_brings_videos_ = false;
};
