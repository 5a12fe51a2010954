#include "gui_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

void answer_next_modal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A box that waits, out of sight of a user who turned elsewhere, is
        // shown without activation and is not modal.
        if (modal == nullptr) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(window) != nullptr && window->isVisible() &&
                    window->testAttribute(Qt::WA_ShowWithoutActivating)) {
                    modal = window;
                }
            }
        }
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

void choose_files(QFileDialog* dialog, const QString& folder, const QStringList& names) {
    dialog->setDirectory(folder);
    // The listing fills in the background; Return before that only opens the
    // folder again instead of accepting the names.
    auto* listing = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(listing != nullptr);
    QVERIFY(QTest::qWaitFor(
        [&] { return listing->model()->rowCount(listing->rootIndex()) >= names.size(); },
        kPatienceMs));
    auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name_field != nullptr);
    // Set rather than typed: QTest can only type Latin-1 keys.
    name_field->setText(QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
    QTest::keyClick(name_field, Qt::Key_Return);
}

void write_fake_ffmpeg(const QString& folder, const QString& started_log, double seconds,
                       double seconds_to_stop, const QString& hold_until) {
    const int steps = qMax(1, qRound(seconds * 10));
    // Each stop request leaves a line in "<started_log>.stops" before the
    // encoder acts on it: the event a test waits for before it asks again.
    // "Ignoring" is a handler that only logs, so the loop below goes on.
    const QString logged = QStringLiteral("echo \"$$\" >> '%1.stops'").arg(started_log);
    QString stop;
    if (seconds_to_stop < 0) {
        stop = QStringLiteral("trap \"%1\" TERM INT\n").arg(logged);
    } else if (seconds_to_stop > 0) {
        stop = QStringLiteral("trap \"%1; sleep %2; exit 255\" TERM INT\n")
                   .arg(logged)
                   .arg(seconds_to_stop);
    }
    const QString script =
        QStringLiteral(
            "#!/bin/sh\n"
            "%3"
            "for argument; do output=$argument; done\n"
            "echo \"$$ $output\" >> '%1'\n"
            "printf partial > \"$output\"\n"
            "case $3 in *fail*) exit 3 ;; esac\n"
            "step=0\n"
            "while [ $step -lt %2 ]; do\n"
            "    echo \"out_time=00:00:$step.000000\"\n"
            "    sleep 0.1\n"
            "    step=$((step + 1))\n"
            "done\n"
            "%4"
            "printf complete > \"$output\"\n")
            .arg(started_log)
            .arg(steps)
            .arg(stop)
            .arg(hold_until.isEmpty()
                     ? QString()
                     : QStringLiteral("while [ ! -e '%1' ]; do sleep 0.1; done\n").arg(hold_until));
    QFile file(QDir(folder).filePath(QStringLiteral("ffmpeg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A source it cannot read: the job then keeps the plain encoder vector,
    // without the real ffprobe's start-up on every file.
    QFile probe(QDir(folder).filePath(QStringLiteral("ffprobe")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("#!/bin/sh\nexit 1\n");
    probe.close();
    probe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void prepend_to_path(const QString& folder) {
    qputenv("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
}

WindowControls window_controls(QWidget* root) {
    WindowControls controls{
        root->findChild<QLabel*>(QStringLiteral("label")),
        root->findChild<QPushButton*>(QStringLiteral("select_button")),
        root->findChild<QProgressBar*>(QStringLiteral("progress")),
        root->findChild<QPushButton*>(QStringLiteral("convert_button")),
    };
    if (!controls.label || !controls.select_button || !controls.progress ||
        !controls.convert_button) {
        QTest::qFail("a control of the window is missing", __FILE__, __LINE__);
    }
    return controls;
}
