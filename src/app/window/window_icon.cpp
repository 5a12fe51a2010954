#include "app/window/window_icon.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // After the paint has reached the screen, not inside it.
            QTimer::singleShot(0, window_, [window = QPointer<QWidget>(window_)] {
                if (window) {
                    window->setWindowIcon(window_icon());
                }
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

QIcon window_icon() {
    // Drawn by Qt's SVG icon engine (libqt6svg6), which is only loaded at run
    // time: the package names it among its dependencies.
    return QIcon::fromTheme(QString::fromLatin1(kIconName),
                            QIcon(QStringLiteral(":/icons/video-converter.svg")));
}

void give_icon_after_first_paint(QWidget* window) {
    new FirstPaintWatch(window);
}
