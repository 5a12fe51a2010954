#include "app/desktop/drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

DropTarget::DropTarget(std::function<bool()> accepting, TakeSelection take_selection,
                       QObject* parent)
    : QObject(parent)
    , accepting_(std::move(accepting))
    , take_selection_(std::move(take_selection)) {}

void DropTarget::attach(QWidget* widget) {
    // Qt hands a drag to the nearest widget up the parent chain that accepts
    // drops, so the window's controls pass theirs on to this one.
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

namespace {

// A move would tell the source (a file manager) to delete the files it dragged
// once the drop is done; copy and link leave them alone.
Qt::DropAction harmless_action(const QDropEvent* event) {
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if ((event->possibleActions() & action) != 0) {
            return action;
        }
    }
    return Qt::IgnoreAction;
}

}  // namespace

void DropTarget::answer(QDropEvent* event, bool take) {
    const Qt::DropAction action = harmless_action(event);
    if (take && action != Qt::IgnoreAction) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

bool DropTarget::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            drag_brings_videos_ = !videos_from_drop(drag->mimeData()->urls()).empty();
            answer(drag, drag_brings_videos_ && accepting_());
            return true;
        }
        case QEvent::DragMove:
            // A batch may start or end while the drag is held over the window.
            answer(static_cast<QDragMoveEvent*>(event), drag_brings_videos_ && accepting_());
            return true;
        case QEvent::DragLeave:
            drag_brings_videos_ = false;
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            drag_brings_videos_ = false;
            bool taken = false;
            if (accepting_() && harmless_action(drop) != Qt::IgnoreAction) {
                std::vector<std::string> videos = videos_from_drop(drop->mimeData()->urls());
                taken = !videos.empty() && take_selection_(std::move(videos));
            }
            answer(drop, taken);
            return true;
        }
        default:
            return false;
    }
}
