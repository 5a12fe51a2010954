// Preloaded into the real program by the bar contrast test: once the window is
// shown, it sets the progress bar half full, as a batch halfway through does,
// and writes to the file VC_DRIVER_REPORT where the bar lies on the screen
// (X Y WIDTH HEIGHT), once the bar has been painted so.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>

namespace {

class AfterPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // After the paint event has been handled: the report follows it.
            QTimer::singleShot(0, this,
                               [this, bar = static_cast<QProgressBar*>(watched)] { report(bar); });
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    static void report(QProgressBar* bar) {
        const QPoint corner = bar->mapToGlobal(QPoint(0, 0));
        QFile file(qEnvironmentVariable("VC_DRIVER_REPORT"));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fputs("driver: cannot write the report\n", stderr);
            return;
        }
        file.write(QStringLiteral("%1 %2 %3 %4\n")
                       .arg(corner.x())
                       .arg(corner.y())
                       .arg(bar->width())
                       .arg(bar->height())
                       .toUtf8());
    }
};

void fill_half() {
    QProgressBar* bar = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = window->findChild<QProgressBar*>(QStringLiteral("progress"))) {
            bar = found;
        }
    }
    if (bar == nullptr || !bar->window()->isVisible()) {
        QTimer::singleShot(50, qApp, fill_half);
        return;
    }
    bar->installEventFilter(new AfterPaint(bar));
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
}

void schedule_the_user() {
    QTimer::singleShot(0, qApp, fill_half);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule_the_user)
