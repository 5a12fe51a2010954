// A real ffmpeg failure through the real window: the box's details say why, in
// ffmpeg's words, so that a program started without a console still tells.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

class RealFailureTest : public QObject {
    Q_OBJECT

private slots:
    void the_box_names_ffmpegs_reason() {
        QTemporaryDir sandbox;
        QVERIFY(sandbox.isValid());
        const QString notes = sandbox.filePath(QStringLiteral("notes.mp4"));
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("shopping: milk, eggs\n");
        file.close();

        QWidget root;
        VideoConverterApp app(&root);
        const WindowControls ui = window_controls(&root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root, kPatienceMs));
        QVERIFY(app.choose_files({QFile::encodeName(notes).toStdString()}));

        QString details;
        bool box_seen = false;
        answer_next_modal([&](QWidget* modal) {
            auto* box = qobject_cast<CompletionBox*>(modal);
            QVERIFY(box != nullptr);
            details = box->details();
            box_seen = true;
            box->accept();
        });
        QTest::mouseClick(ui.convert_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(box_seen && ui.select_button->isEnabled(), kPatienceMs);
        QVERIFY2(
            details.contains(notes + QStringLiteral(": 无法识别源文件（Invalid data found when "
                                                    "processing input）")),
            qPrintable(details));
        // ffmpeg names the source in front of its words; the line names it once.
        QCOMPARE(details.count(notes), 1);
    }
};

QTEST_MAIN(RealFailureTest)
#include "real_failure_test.moc"
