// Preloaded into the real program by the lifecycle test, this plays the user:
// it chooses the files named in VC_DRIVER_FILES (blank-separated names in the
// folder VC_DRIVER_FOLDER), starts the batch and, if VC_DRIVER_CLOSE is set,
// closes the window right after.
// With VC_DRIVER_DETAILS set, it opens the 详情 list after the start.
// With VC_DRIVER_STOP_WHEN (a path) it stops the batch from the window once
// that file exists: 停止转换, then 停止 in the question. Each box at a batch's
// end then has its counts line written to standard error ("driver: counts:
// …") and is closed; after the first, once the file VC_DRIVER_AGAIN_WHEN
// exists, the list is emptied (its menu's 清空, as choices add to the
// selection), the files VC_DRIVER_THEN_FILES are chosen and started in the
// same way, and after theirs the window is closed.
// The program itself reads no environment.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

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

// Calls `then` once `ready` holds, asking from the event loop.
void when(std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, ready = std::move(ready), then = std::move(then)] {
                         if (!ready()) {
                             return;
                         }
                         timer->stop();
                         timer->deleteLater();
                         then();
                     });
    timer->start();
}

// Modal, or (the end-of-batch box of a window that was not the active one)
// shown without activation.
template <class Box = QMessageBox>
Box* open_box_titled(const QString& title) {
    QWidgetList candidates{QApplication::activeModalWidget()};
    candidates += QApplication::topLevelWidgets();
    for (QWidget* candidate : candidates) {
        auto* box = qobject_cast<Box*>(candidate);
        if (box != nullptr && box->isVisible() && box->windowTitle() == title) {
            return box;
        }
    }
    return nullptr;
}

void say(const QString& line) {
    std::fprintf(stderr, "driver: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void choose_and_start(QPushButton* select, QPushButton* start, const QString& folder,
                      const QStringList& names) {
    answer_next_modal([=](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            choose_files(dialog, folder, names);
        }
    });
    QTest::mouseClick(select, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
}

// Tells the counts of the next batch's box, closes it, then calls `then`.
void report_the_end(std::function<void()> then) {
    when([] { return open_box_titled<QDialog>(QStringLiteral("完成")) != nullptr; },
         [then = std::move(then)] {
             // The program's own box type is not visible from here; its
             // counts line is the label it names so.
             QDialog* box = open_box_titled<QDialog>(QStringLiteral("完成"));
             const auto* counts = box->findChild<QLabel*>(QStringLiteral("counts"));
             say(QStringLiteral("counts: ") + (counts ? counts->text() : QString()));
             box->accept();
             then();
         });
}

// The list's 清空, from its menu as a right click opens it; the list is opened
// by 详情 first if need be.
void clear_the_list(QWidget* window) {
    auto* list = window->findChild<QTreeView*>(QStringLiteral("file_list"));
    if (list == nullptr || !list->isVisible()) {
        for (QAbstractButton* toggle : window->findChildren<QAbstractButton*>()) {
            if (toggle->text() == QStringLiteral("详情")) {
                QTest::mouseClick(toggle, Qt::LeftButton);
            }
        }
        list = window->findChild<QTreeView*>(QStringLiteral("file_list"));
    }
    if (list == nullptr) {
        say(QStringLiteral("no list"));
        return;
    }
    const QPoint at = list->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    auto* menu = list->findChild<QMenu*>(QStringLiteral("list_menu"));
    QAction* clear = nullptr;
    for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
        if (action->text() == QStringLiteral("清空")) {
            clear = action;
        }
    }
    if (clear == nullptr || !clear->isEnabled()) {
        say(QStringLiteral("no 清空 in the list's menu"));
        return;
    }
    clear->trigger();
    menu->close();
}

void stop_then_run_again(QWidget* window, QPushButton* select, QPushButton* start,
                         const QString& folder) {
    const QString stop_when = qEnvironmentVariable("VC_DRIVER_STOP_WHEN");
    when([=] { return QFile::exists(stop_when); },
         [=] {
             if (start->text() != QStringLiteral("停止转换") || !start->isEnabled()) {
                 say(QStringLiteral("no stop button: ") + start->text());
                 return;
             }
             QTest::mouseClick(start, Qt::LeftButton);
             QMessageBox* question = open_box_titled(QStringLiteral("停止转换"));
             QAbstractButton* stop = nullptr;
             for (QAbstractButton* button :
                  question ? question->buttons() : QList<QAbstractButton*>{}) {
                 if (button->text() == QStringLiteral("停止")) {
                     stop = button;
                 }
             }
             if (stop == nullptr) {
                 say(QStringLiteral("no stop question"));
                 return;
             }
             QTest::mouseClick(stop, Qt::LeftButton);
             say(QStringLiteral("stopping: ") + start->text());
         });
    report_the_end([=] {
        // The controls come back once the box has gone.
        when(
            [=] {
                return start->isEnabled() && start->text() == QStringLiteral("开始转换") &&
                       QFile::exists(qEnvironmentVariable("VC_DRIVER_AGAIN_WHEN"));
            },
            [=] {
                clear_the_list(window);
                choose_and_start(
                    select, start, folder,
                    qEnvironmentVariable("VC_DRIVER_THEN_FILES").split(QLatin1Char(' ')));
                report_the_end([window] { window->close(); });
            });
    });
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
    // With VC_DRIVER_DETAILS set, the 详情 list is opened once the batch runs.
    if (qEnvironmentVariableIsSet("VC_DRIVER_DETAILS")) {
        for (QAbstractButton* toggle : window->findChildren<QAbstractButton*>()) {
            if (toggle->text() == QStringLiteral("详情")) {
                QTest::mouseClick(toggle, Qt::LeftButton);
            }
        }
    }
    if (qEnvironmentVariableIsSet("VC_DRIVER_STOP_WHEN")) {
        stop_then_run_again(window, select, start, folder);
    }
    if (qEnvironmentVariableIsSet("VC_DRIVER_CLOSE")) {
        window->close();
    }
}

void schedule_the_user() {
    QTimer::singleShot(0, qApp, play_the_user);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule_the_user)
