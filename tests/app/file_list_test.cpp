// The 详情 list: each file of the batch with its state, reached by keyboard,
// and a converted file shown in the file manager, which is python3-dbusmock's
// stand-in for org.freedesktop.FileManager1 on a private session bus
// (on_private_session_bus.sh); the end box's 打开所在文件夹 alike.
#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "dbus_mock_calls.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

namespace {

// Drives the real window with a scripted batch in place of the conversion engine, and compares
// what the list's model returns. init() builds the batch, the window and the app anew for each
// test. A test then puts progress into the batch's queue and hands the final outcomes to
// end_batch(), which also answers the closing box. Requests to the file manager go over the
// session bus to a mock process, whose record of calls FileManager::shown() reads back, so a
// FileManager has to be alive before the first such request.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

QDBusMessage mock_call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath,
                                          QStringLiteral("org.freedesktop.DBus.Mock"), method);
}

// A file manager that answers ShowItems and notes what it was asked, for as
// long as this object lives.
class FileManager {
public:
    FileManager() {
        process_.start(
            QStringLiteral(VC_DEBIAN_PYTHON),
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), kService, kPath, kService});
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        // Whether it came up is told by the first call below.
        (void)QTest::qWaitFor(
            [&] {
                // A process that could not start, or has died, ends the wait at once instead of
                // using up the two minutes.
                return bus->isServiceRegistered(kService) ||
                       process_.state() == QProcess::NotRunning;
            },
            kPatienceMs);
        // "ass" is the D-Bus signature of the two arguments: "as", an array of strings with the
        // URIs, then "s", one string. The mock refuses calls to a method it has not been told of,
        // so this comes before anything is shown.
        const QDBusMessage added =
            QDBusConnection::sessionBus().call(mock_call(QStringLiteral("AddMethod"))
                                               << QString() << QStringLiteral("ShowItems")
                                               << QStringLiteral("ass") << QString() << QString());
        // A failure is only reported here and the test goes on. Python's error output goes with
        // it, since a missing module would show up nowhere else.
        if (added.type() != QDBusMessage::ReplyMessage) {
            qWarning() << "file manager did not come up:" << added.errorMessage()
                       << process_.readAllStandardError();
        }
    }
    // Waits for the process to be gone, as QProcess kills a child still running when it is
    // destroyed, with a warning.
    ~FileManager() {
        process_.terminate();
        process_.waitForFinished(kPatienceMs);
    }
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The items of every ShowItems call so far, one list per call.
    static QList<QStringList> shown() {
        QList<QStringList> found;
        for (const QVariantList& args :
             mock_method_calls(kService, kPath, QStringLiteral("ShowItems"))) {
            // Argument 0 is the array of URIs; the string after it is dropped.
            found << args.value(0).toStringList();
        }
        return found;
    }

private:
    QProcess process_;
};

QString uri(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}  // namespace

class FileListTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lists_each_file_with_its_state();
    void shows_converted_files_in_the_file_manager();

private:
    // Column 1 holds the state as displayed; column 0 holds the file's name.
    QString state(int row) const { return list_->model()->index(row, 1).data().toString(); }
    // Runs a batch of these files to its end, its box closed by `answer`.
    void end_batch(const BatchOutcomes& outcomes, std::function<void(CompletionBox*)> answer);

    // Declared before the app that is given its runner. Members are destroyed in reverse order, so
    // the batch outlives both the app and the window.
    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
    // Owned by the window, like the controls in ui_: these pointers are valid only from init()
    // until cleanup() resets root_.
    QToolButton* toggle_ = nullptr;
    QTreeView* list_ = nullptr;
};

void FileListTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    ui_ = window_controls(root_.get());
    toggle_ = root_->findChild<QToolButton*>(QStringLiteral("details_toggle"));
    list_ = root_->findChild<QTreeView*>(QStringLiteral("file_list"));
    QVERIFY(toggle_ != nullptr && list_ != nullptr);
    root_->show();
    // Keyboard focus is only given in an active window, and the tests rely on setFocus().
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
}

void FileListTest::cleanup() {
    // A test that failed before end_batch() has not released its batch yet, so this is done before
    // the app goes. After a full run it is a second release.
    batch_->release();
    app_.reset();
    root_.reset();
}

void FileListTest::end_batch(const BatchOutcomes& outcomes,
                             std::function<void(CompletionBox*)> answer) {
    bool seen = false;
    // Set up before the batch can end. The answer runs from a timer, while the wait at the end of
    // this function turns the event loop.
    answer_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CompletionBox*>(modal);
        QVERIFY(box != nullptr);
        seen = true;
        // Called while the box is still open, so that its buttons can be pressed. A failed check
        // inside returns from answer alone, and the box is accepted all the same.
        answer(box);
        box->accept();
    });
    // The results are in place before the batch is let go.
    batch_->outcomes() = outcomes;
    batch_->queue().put(ProgressEvent::end_of_batch());
    batch_->release();
    // seen is already true before the box is accepted, so the select button is awaited as well.
    QTRY_VERIFY_WITH_TIMEOUT(seen && ui_.select_button->isEnabled(), kPatienceMs);
}

void FileListTest::lists_each_file_with_its_state() {
    // Taken while the list is hidden, to compare with once it has been opened and closed.
    const QSize closed_size = root_->size();
    QVERIFY(list_->isHidden());
    QVERIFY(app_->choose_files(
        {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4", "/v/d.mp4", "/v/e.mp4", "/v/f.mp4", "/v/g.mp4"}));
    // By keyboard, as by a click.
    toggle_->setFocus();
    QTest::keyClick(toggle_, Qt::Key_Space);
    QVERIFY(list_->isVisible());
    QCOMPARE(list_->model()->rowCount(), 7);
    QCOMPARE(list_->model()->index(0, 0).data().toString(), QStringLiteral("a.mp4"));
    QCOMPARE(list_->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("/v/a.mp4"));
    QCOMPARE(state(0), QStringLiteral("等待"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list_);
    QVERIFY(face != nullptr);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("文件列表"));

    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    ProgressQueue& queue = batch_->queue();
    // 21 of 50 encoded gives the 42% awaited below.
    queue.set_duration(0, 50);
    queue.start_encoding(0);
    queue.set_encoded(0, 21);
    queue.start_encoding(1);
    QTRY_COMPARE_WITH_TIMEOUT(state(0), QStringLiteral("正在转换 42%"), kPatienceMs);
    // Its length not known: no share.
    QCOMPARE(state(1), QStringLiteral("正在转换"));
    QCOMPARE(state(2), QStringLiteral("等待"));
    // Row 2 fails without ever having started encoding, and its reason shows while the batch still
    // runs.
    queue.set_outcome(2, JobResult::failed, "磁盘已满（No space left on device）");
    queue.finish_media(2);
    QTRY_COMPARE_WITH_TIMEOUT(state(2), QStringLiteral("失败：磁盘已满（No space left on device）"),
                              kPatienceMs);

    const std::string why = "ffmpeg 异常退出（退出码 1）";
    // The final outcomes replace the live states: row 0 goes from 42% to converted. failed and
    // error read alike, with the second string of the pair as the reason.
    end_batch({{JobResult::converted, "/v/a.mp4", "/v/a.webm", {}, {}},
               {JobResult::skipped, "/v/b.mp4", "/v/b.webm", {}, {}},
               {JobResult::failed,
                "/v/c.mp4",
                "/v/c.webm",
                {"", "磁盘已满（No space left on device）"},
                {}},
               {JobResult::error, "/v/d.mp4", "/v/d.webm", {"", "找不到 ffmpeg"}, {}},
               {JobResult::stopped, "/v/e.mp4", "/v/e.webm", {}, {}},
               {JobResult::not_started, "/v/f.mp4", "/v/f.webm", {}, {}},
               {JobResult::failed, "/v/g.mp4", "/v/g.webm", {"", why}, {}}},
              [](CompletionBox*) {});
    const QStringList expected{"已转换",
                               "跳过（已存在）",
                               "失败：磁盘已满（No space left on device）",
                               "失败：找不到 ffmpeg",
                               "已停止",
                               "未开始",
                               "失败：ffmpeg 异常退出（退出码 1）"};
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(state(row), expected[row]);
    }
    // Closed again, the window is as it was.
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QVERIFY(list_->isHidden());
    // The window may shrink only after the click has returned, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(root_->size(), closed_size, kPatienceMs);
}

void FileListTest::shows_converted_files_in_the_file_manager() {
    FileManager file_manager;
    QVERIFY(app_->choose_files({"/v/a.mp4", "/v/b.mp4", "/w/c.mp4", "/v/d.mp4"}));
    QTest::mouseClick(toggle_, Qt::LeftButton);
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    batch_->queue();
    QPointer<QPushButton> open_folder;
    end_batch({{JobResult::converted, "/v/a.mp4", "/v/a.webm", {}, {}},
               {JobResult::failed, "/v/b.mp4", "/v/b.webm", {"", "why"}, {}},
               {JobResult::converted, "/w/c.mp4", "/w/c.webm", {}, {}},
               {JobResult::converted, "/v/d.mp4", "/v/d.webm", {}, {}}},
              [&](CompletionBox* box) {
                  // Every result, folder by folder.
                  QVERIFY(box->open_folder_button() != nullptr);
                  QTest::mouseClick(box->open_folder_button(), Qt::LeftButton);
                  // Three converted files lie in two folders, /v and /w, which makes two calls.
                  QTRY_COMPARE_WITH_TIMEOUT(FileManager::shown().size(), 2, kPatienceMs);
              });
    QList<QStringList> shown = FileManager::shown();
    // a and d share a call although c stands between them in the batch; the failed b is in
    // neither.
    QCOMPARE(shown.value(0), (QStringList{uri("/v/a.webm"), uri("/v/d.webm")}));
    QCOMPARE(shown.value(1), (QStringList{uri("/w/c.webm")}));

    // Enter on a failed file shows nothing; on a converted one, that file.
    list_->setFocus();
    list_->setCurrentIndex(list_->model()->index(1, 0));
    // No wait is needed to see that nothing happens: a call for this row would come before the
    // next one and take index 2, where /w/c.webm is expected.
    QTest::keyClick(list_, Qt::Key_Return);
    list_->setCurrentIndex(list_->model()->index(2, 0));
    QTest::keyClick(list_, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(FileManager::shown().size(), 3, kPatienceMs);
    QCOMPARE(FileManager::shown().value(2), QStringList{uri("/w/c.webm")});
    // A double click alike.
    const QRect row = list_->visualRect(list_->model()->index(0, 0));
    // Sent to the viewport, whose coordinates visualRect() uses. The single click first moves the
    // current row from 2 to 0.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_COMPARE_WITH_TIMEOUT(FileManager::shown().size(), 4, kPatienceMs);
    QCOMPARE(FileManager::shown().value(3), QStringList{uri("/v/a.webm")});
}

int main(int argc, char** argv) {
    // Keeps dialogs as Qt widgets, which a test can reach. It is set before the application is
    // constructed, so main() is written out here.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    FileListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_list_test.moc"
