// Preloaded into the real program by the dialog tests, this plays the user up to
// a choice in the file dialog: it opens the dialog, shows the folder
// VC_DRIVER_FOLDER in the detail view, clicks the rows named in VC_DRIVER_SELECT
// (blank-separated) and leaves the dialog open. It then writes, to the file
// VC_DRIVER_REPORT, where the list's first row starts on the screen (X Y), the
// list's width, the height of a row, the number of rows and where in a row the
// second column starts (the first has an icon beside the name).
//
// Without VC_DRIVER_FOLDER it only opens the dialog and leaves it to the test:
// the desktop's own dialog has no Qt widgets to drive. Once the dialog has
// closed, the report reads "closed" and the state of the select button
// ("enabled" or "disabled").
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "gui_test_support.h"

namespace {

// Where the list lies on the screen, for the screenshot: its rows move while
// the list sorts itself, so the test finds them in the picture.
void report_list(QTreeView* view) {
    const QModelIndex root = view->rootIndex();
    QAbstractItemModel* model = view->model();
    const QRect first_row = view->visualRect(model->index(0, 0, root));
    const QPoint corner = view->viewport()->mapToGlobal(QPoint(0, first_row.top()));
    const QString report = QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(corner.x())
                               .arg(corner.y())
                               .arg(view->viewport()->width())
                               .arg(first_row.height())
                               .arg(model->rowCount(root))
                               .arg(view->header()->sectionPosition(1));
    QFile file(qEnvironmentVariable("VC_DRIVER_REPORT"));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fputs("driver: cannot write the report\n", stderr);
        return;
    }
    file.write(report.toUtf8());
}

void show_a_selection(QFileDialog* dialog) {
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(qEnvironmentVariable("VC_DRIVER_FOLDER"));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = view != nullptr ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    const QStringList names =
        qEnvironmentVariable("VC_DRIVER_SELECT").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (model == nullptr ||
        !QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > names.size(); },
                         kPatienceMs)) {
        std::fputs("driver: the dialog's list did not fill\n", stderr);
        return;
    }
    bool first = true;
    for (const QString& name : names) {
        const QModelIndex row =
            model->index(qEnvironmentVariable("VC_DRIVER_FOLDER") + QLatin1Char('/') + name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton,
                          first ? Qt::NoModifier : Qt::ControlModifier,
                          view->visualRect(row).center());
        first = false;
    }
    report_list(view);
}

void report_closed(const QPushButton* select) {
    QFile file(qEnvironmentVariable("VC_DRIVER_REPORT"));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fputs("driver: cannot write the report\n", stderr);
        return;
    }
    file.write(select->isEnabled() ? "closed enabled\n" : "closed disabled\n");
}

void play_the_user() {
    QPushButton* select = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("选择文件")) {
                select = button;
            }
        }
    }
    if (select == nullptr) {
        std::fputs("driver: window not found\n", stderr);
        return;
    }
    const bool drive = qEnvironmentVariableIsSet("VC_DRIVER_FOLDER");
    if (drive) {
        answer_next_modal([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                show_a_selection(dialog);
            }
        });
    }
    // Returns only when the dialog closes: a driven one stays open to the end.
    QTest::mouseClick(select, Qt::LeftButton);
    if (!drive) {
        report_closed(select);
    }
}

void schedule_the_user() {
    QTimer::singleShot(0, qApp, play_the_user);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule_the_user)
