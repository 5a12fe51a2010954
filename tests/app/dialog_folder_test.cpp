// The file dialog of the real window opens where the person last was, for the
// rest of the run, and nothing of it reaches the disk: first in their videos,
// then in the folder of their choice, then in the one they cancelled in.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

namespace {

// Opens the dialog with the select button, tells where it opened, and leaves
// it with `answer`.
QString open_dialog(QPushButton* select, const std::function<void(QFileDialog*)>& answer) {
    QString opened_in;
    answer_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return;
        }
        opened_in = dialog->directory().absolutePath();
        answer(dialog);
    });
    QTest::mouseClick(select, Qt::LeftButton);
    return opened_in;
}

}  // namespace

class DialogFolderTest : public QObject {
    Q_OBJECT

private slots:
    void opens_where_the_person_was();
};

void DialogFolderTest::opens_where_the_person_was() {
    const QTemporaryDir home;
    const QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    const QString videos = home.path() + QStringLiteral("/Videos");
    const QString chosen = elsewhere.path() + QStringLiteral("/chosen");
    const QString cancelled = elsewhere.path() + QStringLiteral("/cancelled");
    for (const QString& folder : {videos, chosen, cancelled}) {
        QVERIFY(QDir().mkpath(folder));
    }
    QFile clip(chosen + QStringLiteral("/a.mp4"));
    QVERIFY(clip.open(QIODevice::WriteOnly));
    clip.close();
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));

    QWidget root;
    const auto app = std::make_unique<VideoConverterApp>(&root);
    root.show();
    QPushButton* select = window_controls(&root).select_button;

    QCOMPARE(open_dialog(select,
                         [&](QFileDialog* dialog) {
                             choose_files(dialog, chosen, {QStringLiteral("a.mp4")});
                         }),
             videos);
    QCOMPARE(app->selection().size(), std::size_t{1});
    QCOMPARE(open_dialog(select,
                         [&](QFileDialog* dialog) {
                             dialog->setDirectory(cancelled);
                             dialog->reject();
                         }),
             chosen);
    QCOMPARE(open_dialog(select, [](QFileDialog* dialog) { dialog->reject(); }), cancelled);

    // Nothing was kept on disk: the home holds the empty Videos folder alone.
    QStringList written;
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        written << entries.next();
    }
    QCOMPARE(written, QStringList{videos});
}

QTEST_MAIN(DialogFolderTest)

#include "dialog_folder_test.moc"
