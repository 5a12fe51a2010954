#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Calls `closed` each time the window is closed, by its user or by close().
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, std::function<void()> closed);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> closed_;
};
