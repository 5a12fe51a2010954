#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Calls `closed` each time the window is closed, by its user or by close().
// Where `closed` returns true, the window is only hidden: the close is
// refused, so that it does not end the event loop as the last window's close
// does.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, std::function<bool()> closed);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> closed_;
};
