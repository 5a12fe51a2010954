// Preloaded into the real program by the lifecycle test, this plays the user:
// it chooses the files named in VC_DRIVER_FILES (blank-separated names in the
// folder VC_DRIVER_FOLDER), starts the batch and, if VC_DRIVER_CLOSE is set,
// closes the window right after. The program itself reads no environment.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "gui_test_support.h"

namespace {

QPushButton* button_labelled(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void play_the_user() {
    QWidget* window = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->windowTitle() == QStringLiteral("视频转换器")) {
            window = candidate;
        }
    }
    QPushButton* select = window ? button_labelled(window, QStringLiteral("选择文件")) : nullptr;
    QPushButton* start = window ? button_labelled(window, QStringLiteral("开始转换")) : nullptr;
    if (select == nullptr || start == nullptr) {
        std::fputs("driver: window not found\n", stderr);
        return;
    }
    const QString folder = qEnvironmentVariable("VC_DRIVER_FOLDER");
    const QStringList names = qEnvironmentVariable("VC_DRIVER_FILES").split(QLatin1Char(' '));
    answer_next_modal([=](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            choose_files(dialog, folder, names);
        }
    });
    QTest::mouseClick(select, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    if (qEnvironmentVariableIsSet("VC_DRIVER_CLOSE")) {
        window->close();
    }
}

void schedule_the_user() {
    QTimer::singleShot(0, qApp, play_the_user);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule_the_user)
