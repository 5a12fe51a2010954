// Files that reach the window without its dialog: dropped on it, or opened
// with the program from the desktop (QFileOpenEvent).
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <optional>

#include "app/desktop/drop_target.h"
#include "app/desktop/file_open_filter.h"
#include "app/desktop/videos_from_drop.h"
#include "app/texts/window_texts.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

namespace {

constexpr int kCopyOrMove = Qt::CopyAction | Qt::MoveAction;

}  // namespace

class DroppedFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void drop_data();
    void drop();
    void files_opened_together_become_one_selection();
    void extensions_are_the_dialog_filters();
    void the_window_takes_a_drop_until_its_batch_is_stopped();

private:
    // entry: a name inside folder_ (bytes, any encoding) or a whole URL.
    QUrl url_of(const QByteArray& entry) const;
    QByteArray path_of(const QByteArray& name) const { return folder_bytes_ + '/' + name; }

    QTemporaryDir folder_;
    QByteArray folder_bytes_;
};

void DroppedFilesTest::initTestCase() {
    QVERIFY(folder_.isValid());
    folder_bytes_ = QFile::encodeName(folder_.path());
    QDir folder(folder_.path());
    for (const char* sub : {"videos", "videos/sub", "videos/folder.mp4", "empty"}) {
        QVERIFY(folder.mkpath(QString::fromLatin1(sub)));
    }
    const auto make_file = [this](const QByteArray& name) {
        const int fd = ::open(path_of(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::close(fd) == 0;
    };
    // "\xff" is not UTF-8: such a name can only be made and kept as bytes.
    for (const QByteArray& name :
         {QByteArray("a.mp4"), QByteArray("B.MOV"), QByteArray("c.Mkv"), QByteArray("notes.txt"),
          QByteArray("clip"), QByteArray("\xff.flv"), QByteArray("videos/z.avi"),
          QByteArray("videos/y.flv"), QByteArray("videos/X.M4V"), QByteArray("videos/readme.md"),
          QByteArray("videos/.hidden.mp4"), QByteArray("videos/sub/deep.mp4")}) {
        QVERIFY2(make_file(name), name.constData());
    }
    // The other kinds of video the dialog offers.
    for (const QString& name : QStringLiteral("d.WMV e.3gp f.Mpg g.mpeg h.VOB i.ts j.MTS k.m2ts "
                                              "l.webm m.ts.txt")
                                   .split(QLatin1Char(' '))) {
        QVERIFY2(make_file(name.toLatin1()), qPrintable(name));
    }
    QVERIFY(::symlink("a.mp4", path_of("link.avi").constData()) == 0);
}

void DroppedFilesTest::cleanupTestCase() {
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ::unlink(path_of("\xff.flv").constData());
}

QUrl DroppedFilesTest::url_of(const QByteArray& entry) const {
    if (entry.contains("://")) {
        return QUrl::fromEncoded(entry);
    }
    // As a file manager writes it into text/uri-list: every byte kept,
    // percent-encoded where it is not plain ASCII.
    return QUrl::fromEncoded("file://" + path_of(entry).toPercentEncoding("/"));
}

void DroppedFilesTest::drop_data() {
    QTest::addColumn<QList<QByteArray>>("dropped");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<int>("actions");
    // Names in folder_, in the order the selection must have; empty when the
    // drop must be refused and the selection left as it is.
    QTest::addColumn<QList<QByteArray>>("selection");

    using Names = QList<QByteArray>;
    QTest::newRow("videos in any letter case, in drop order")
        << Names{"c.Mkv", "a.mp4", "B.MOV"} << true << kCopyOrMove
        << Names{"c.Mkv", "a.mp4", "B.MOV"};
    QTest::newRow("the other kinds the engine converts")
        << Names{"d.WMV", "e.3gp", "f.Mpg",  "g.mpeg", "h.VOB",
                 "i.ts",  "j.MTS", "k.m2ts", "l.webm", "m.ts.txt"}
        << true << kCopyOrMove
        << Names{"d.WMV", "e.3gp", "f.Mpg", "g.mpeg", "h.VOB", "i.ts", "j.MTS", "k.m2ts", "l.webm"};
    QTest::newRow("a name that is not UTF-8 and a link to a video")
        << Names{"\xff.flv", "link.avi"} << true << kCopyOrMove << Names{"\xff.flv", "link.avi"};
    QTest::newRow("non-videos, remote and missing files are left out")
        << Names{"notes.txt", "a.mp4",    "https://example.org/remote.mp4",
                 "clip",      "gone.mp4", "file://otherhost/a.mp4"}
        << true << kCopyOrMove << Names{"a.mp4"};
    QTest::newRow("a folder brings the videos directly inside it, by name")
        << Names{"videos"} << true << kCopyOrMove
        << Names{"videos/X.M4V", "videos/y.flv", "videos/z.avi"};
    QTest::newRow("a path dropped twice is taken once")
        << Names{"videos/z.avi", "videos", "a.mp4", "a.mp4"} << true << kCopyOrMove
        << Names{"videos/z.avi", "videos/X.M4V", "videos/y.flv", "a.mp4"};
    QTest::newRow("nothing usable")
        << Names{"notes.txt", "empty", "videos/folder.mp4"} << true << kCopyOrMove << Names{};
    QTest::newRow("no files at all") << Names{} << true << kCopyOrMove << Names{};
    QTest::newRow("while a batch runs") << Names{"a.mp4"} << false << kCopyOrMove << Names{};
    QTest::newRow("a drag that can only move the files")
        << Names{"a.mp4"} << true << static_cast<int>(Qt::MoveAction) << Names{};
}

void DroppedFilesTest::drop() {
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(bool, accepting);
    QFETCH(int, actions);
    QFETCH(QList<QByteArray>, selection);
    const bool taken = !selection.isEmpty();

    std::optional<std::vector<std::string>> handed;
    QWidget window;
    DropTarget target([&] { return accepting; },
                      [&](std::vector<std::string> paths) {
                          handed = std::move(paths);
                          return true;
                      });
    target.attach(&window);
    // Qt routes a drag only to a widget that accepts drops (or its children).
    QVERIFY(window.acceptDrops());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));

    QMimeData data;
    QList<QUrl> urls;
    for (const QByteArray& entry : dropped) {
        urls.append(url_of(entry));
    }
    data.setUrls(urls);
    const QPointF at = QRectF(window.rect()).center();
    const auto offered = static_cast<Qt::DropActions>(actions);

    // What the pointer shows: accepted means the drop would be taken.
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QCOMPARE(move.isAccepted(), taken);

    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (!taken) {
        QVERIFY(!handed.has_value());
        return;
    }
    // A move would have the file manager delete the user's videos.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QVERIFY(handed.has_value());
    std::vector<std::string> expected;
    for (const QByteArray& name : selection) {
        expected.push_back(path_of(name).toStdString());
    }
    QCOMPARE(*handed, expected);
}

void DroppedFilesTest::files_opened_together_become_one_selection() {
    std::vector<std::vector<std::string>> handed;
    FileOpenFilter filter([&](std::vector<std::string> paths) {
        handed.push_back(std::move(paths));
        return true;
    });
    qApp->installEventFilter(&filter);
    // The Finder sends one event per file, all at once.
    for (const QByteArray& name : {QByteArray("B.MOV"), QByteArray("notes.txt"),
                                   QByteArray("\xff.flv"), QByteArray("videos")}) {
        QFileOpenEvent event(url_of(name));
        QApplication::sendEvent(qApp, &event);
    }
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), std::size_t{1}, kPatienceMs);
    QApplication::processEvents();
    qApp->removeEventFilter(&filter);
    QCOMPARE(handed.size(), std::size_t{1});
    const std::vector<std::string> expected = {
        path_of("B.MOV").toStdString(), path_of("\xff.flv").toStdString(),
        path_of("videos/X.M4V").toStdString(), path_of("videos/y.flv").toStdString(),
        path_of("videos/z.avi").toStdString()};
    QCOMPARE(handed.front(), expected);
}

void DroppedFilesTest::extensions_are_the_dialog_filters() {
    // A drop must take exactly what the dialog offers.
    const QString filter = window_texts::kVideoFilter;
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    QStringList from_dialog = filter.mid(open + 1, filter.indexOf(QLatin1Char(')')) - open - 1)
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    from_dialog.replaceInStrings(QStringLiteral("*."), QString());
    QStringList from_drop;
    for (const std::string_view extension : kVideoExtensions) {
        from_drop.append(QString::fromLatin1(extension.data(), extension.size()));
    }
    from_dialog.sort();
    from_drop.sort();
    QCOMPARE(from_drop, from_dialog);
}

// The program's own window: a drop is a choice like the dialog's; while its
// batch runs, a drop joins the batch, and once it is being stopped the window
// takes none.
void DroppedFilesTest::the_window_takes_a_drop_until_its_batch_is_stopped() {
    std::promise<void> batch_may_end;
    std::shared_future<void> batch_ends = batch_may_end.get_future().share();
    QWidget root;
    VideoConverterApp app(
        &root, [batch_ends](BatchSources&, std::size_t, const ConversionJob&, ProgressQueue&,
                            BatchOutcomes&) { batch_ends.wait(); });
    const WindowControls ui = window_controls(&root);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root, kPatienceMs));
    auto drop_on_window = [&](const QList<QByteArray>& names) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QByteArray& name : names) {
            urls.append(url_of(name));
        }
        data.setUrls(urls);
        const QPoint at = root.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&root, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&root, &drop);
        return enter.isAccepted() && drop.isAccepted();
    };

    QVERIFY(drop_on_window({"a.mp4", "B.MOV"}));
    const std::vector<std::string> chosen = {path_of("a.mp4").toStdString(),
                                             path_of("B.MOV").toStdString()};
    QCOMPARE(app.selection(), chosen);
    QCOMPARE(ui.label->text(), QStringLiteral("已选择 2 个文件"));
    QVERIFY(ui.convert_button->isEnabled());
    // As after a choice in the dialog, Enter now starts the batch.
    QCOMPARE(root.focusWidget(), ui.convert_button);
    QCOMPARE(app.state(), VideoConverterApp::State::chosen);

    QVERIFY(!drop_on_window({"notes.txt"}));
    QCOMPARE(app.selection(), chosen);

    QTest::mouseClick(ui.convert_button, Qt::LeftButton);
    QCOMPARE(app.state(), VideoConverterApp::State::running);
    const bool dropped = drop_on_window({"c.Mkv", "a.mp4"});
    const std::vector<std::string> selection_after = app.selection();
    app.stop_batch();
    const bool dropped_while_stopping = drop_on_window({"\xff.flv"});
    const std::vector<std::string> selection_stopping = app.selection();
    // Before any check that may return: the batch must end in every case.
    batch_may_end.set_value();
    QVERIFY(dropped);
    std::vector<std::string> joined = chosen;
    joined.push_back(path_of("c.Mkv").toStdString());
    QCOMPARE(selection_after, joined);
    QVERIFY(!dropped_while_stopping);
    QCOMPARE(selection_stopping, joined);
    app.wait_for_running_batch();
}

QTEST_MAIN(DroppedFilesTest)
#include "dropped_files_test.moc"
