// Desktop notifications of a batch's end and of the window closed mid-batch,
// read back from python3-dbusmock's notification daemon on a private session
// bus (on_private_session_bus.sh); and the same without a daemon, and without
// a bus.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "app/batch/quit_policy.h"
#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "dbus_mock_calls.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

Q_DECLARE_METATYPE(std::vector<JobResult>)

namespace {

const QString kDaemon = QStringLiteral("org.freedesktop.Notifications");
// Only ends a hang; no check rests on it.

// One Notify call as the daemon received it.
struct Notice {
    QString app_name;
    uint replaces_id = 0;
    QString icon;
    QString summary;
    QString body;
    QString desktop_entry;
    QStringList actions;
    QString category;
    int urgency = -1;
};

QVariant plain(const QVariant& value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// python3-dbusmock's notification daemon on the session bus, for as long as
// this object lives.
class NotificationDaemon {
public:
    NotificationDaemon() {
        // Debian's interpreter, which has the dbusmock module, whatever PATH
        // puts first.
        process_.start(QStringLiteral(VC_DEBIAN_PYTHON),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                        QStringLiteral("--template"), QStringLiteral("notification_daemon")});
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const bool up = QTest::qWaitFor(
            [&] {
                return bus->isServiceRegistered(kDaemon) ||
                       process_.state() == QProcess::NotRunning;
            },
            kPatienceMs);
        if (!up || !bus->isServiceRegistered(kDaemon)) {
            qWarning() << "notification daemon did not come up:" << process_.readAllStandardError();
        }
    }
    ~NotificationDaemon() {
        process_.terminate();
        process_.waitForFinished(kPatienceMs);
    }
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // Every Notify call so far. A blocking call on the connection the window
    // sends on: the bus keeps one connection's messages in order, so whatever
    // the window sent before has been received by the time this is answered.
    static std::vector<Notice> notices() {
        std::vector<Notice> found;
        for (const QVariantList& args :
             mock_method_calls(kDaemon, QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("Notify"))) {
            Notice notice;
            notice.app_name = plain(args.value(0)).toString();
            notice.replaces_id = plain(args.value(1)).toUInt();
            notice.icon = plain(args.value(2)).toString();
            notice.summary = plain(args.value(3)).toString();
            notice.body = plain(args.value(4)).toString();
            const QVariantMap hints = qdbus_cast<QVariantMap>(plain(args.value(6)));
            notice.desktop_entry = plain(hints.value(QStringLiteral("desktop-entry"))).toString();
            notice.actions = plain(args.value(5)).toStringList();
            notice.category = plain(hints.value(QStringLiteral("category"))).toString();
            const QVariant urgency = plain(hints.value(QStringLiteral("urgency")));
            // A byte, as the service expects it: any other type is not one.
            notice.urgency = urgency.typeId() == QMetaType::UChar ? urgency.toInt() : -2;
            found.push_back(notice);
        }
        return found;
    }

    // The user chooses an action on the notice with that id, as the service
    // tells every client of it.
    static void choose(uint id, const QString& key) {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                kDaemon, QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"))
            << kDaemon << QStringLiteral("ActionInvoked") << QStringLiteral("us")
            << QVariantList{QVariant::fromValue(id), key});
    }

private:
    QProcess process_;
};

// Collects Qt's warnings: without a daemon or a bus nothing may be said. The
// offscreen platform's own remarks on the windows shown do not count.
QStringList messages;
void collect_message(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!text.contains(QStringLiteral("propagateSizeHints"))) {
        messages << text;
    }
}

}  // namespace

class DesktopNotificationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // On a private bus.
    void tells_an_end_the_user_does_not_see_data();
    void tells_an_end_the_user_does_not_see();
    void says_nothing_of_an_end_in_sight_data();
    void says_nothing_of_an_end_in_sight();
    void says_nothing_of_a_quit_signal_s_end();
    void tells_the_window_s_closing_and_then_the_end_data();
    void tells_the_window_s_closing_and_then_the_end();
    void stops_from_the_notice_of_a_closed_window();
    void brings_the_window_back_from_the_notice();
    void resumes_from_the_notice_of_a_paused_window();
    void says_nothing_without_a_daemon();
    // In a process without a session bus.
    void says_nothing_without_a_bus();

private:
    // Starts a batch of n files in the shown window.
    ProgressQueue& start_batch(int n);
    // The running batch's stop question, asked from the window's button.
    QMessageBox* ask_to_stop();
    // Ends it: one file converted and the rest stopped.
    void end_batch(ProgressQueue& queue, int n, const std::vector<JobResult>& results = {});
    // Ends the batch and closes its box; returns once the window is idle again.
    void end_batch_and_close_its_box(ProgressQueue& queue, int n,
                                     const std::vector<JobResult>& results = {});

    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
};

void DesktopNotificationTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    root_->show();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
}

void DesktopNotificationTest::cleanup() {
    batch_->release();
    app_.reset();
    root_.reset();
}

ProgressQueue& DesktopNotificationTest::start_batch(int n) {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
        files.push_back("/v/" + std::to_string(i) + ".mp4");
    }
    app_->choose_files(files);
    app_->start_conversion();
    return batch_->queue();
}

QMessageBox* DesktopNotificationTest::ask_to_stop() {
    auto* convert = root_->findChild<QPushButton*>(QStringLiteral("convert_button"));
    if (convert == nullptr) {
        return nullptr;
    }
    QTest::mouseClick(convert, Qt::LeftButton);
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

void DesktopNotificationTest::end_batch(ProgressQueue& queue, int n,
                                        const std::vector<JobResult>& results) {
    BatchOutcomes outcomes;
    for (int i = 0; i < n; ++i) {
        const std::string source = "/v/" + std::to_string(i) + ".mp4";
        const JobResult result = results.empty()
                                     ? (i == 0 ? JobResult::converted : JobResult::stopped)
                                     : results[static_cast<std::size_t>(i)];
        outcomes.push_back({result, source, source + ".webm", {}, {}});
    }
    batch_->outcomes() = outcomes;
    queue.put(ProgressEvent::finished_count(static_cast<std::size_t>(n)));
    queue.put(ProgressEvent::end_of_batch());
    batch_->release();
}

void DesktopNotificationTest::end_batch_and_close_its_box(ProgressQueue& queue, int n,
                                                          const std::vector<JobResult>& results) {
    bool box_seen = false;
    // A stop question still open is closed by the end: the box follows it.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        if (qobject_cast<CompletionBox*>(modal) == nullptr) {
            answer_next_modal(answer);
            return;
        }
        box_seen = true;
        qobject_cast<QDialog*>(modal)->accept();
    };
    answer_next_modal(answer);
    end_batch(queue, n, results);
    QTRY_VERIFY_WITH_TIMEOUT(box_seen && app_->state() == VideoConverterApp::State::chosen,
                             kPatienceMs);
}

void DesktopNotificationTest::tells_an_end_the_user_does_not_see_data() {
    QTest::addColumn<std::vector<JobResult>>("results");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("urgency");
    QTest::newRow("all done") << std::vector{JobResult::converted, JobResult::skipped,
                                             JobResult::converted}
                              << QStringLiteral("视频转换完成")
                              << QStringLiteral("已转换 2 个，跳过 1 个。")
                              << QStringLiteral("transfer.complete") << 1;
    QTest::newRow("two failed") << std::vector{JobResult::failed, JobResult::converted,
                                               JobResult::error}
                                << QStringLiteral("2 个视频未能转换")
                                << QStringLiteral("已转换 1 个，失败 1 个，无法处理 1 个。")
                                << QStringLiteral("transfer.error") << 1;
    QTest::newRow("stopped") << std::vector{JobResult::converted, JobResult::stopped,
                                            JobResult::not_started}
                             << QStringLiteral("视频转换已停止")
                             << QStringLiteral("已转换 1 个，已停止 1 个，未开始 1 个。")
                             << QStringLiteral("transfer") << 0;
}

// And a click on the notice brings the window back to the front.
void DesktopNotificationTest::tells_an_end_the_user_does_not_see() {
    QFETCH(std::vector<JobResult>, results);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, category);
    QFETCH(int, urgency);
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(3);
    // The user has turned to another window.
    QWidget elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere, kPatienceMs));
    QVERIFY(!root_->isActiveWindow());
    end_batch_and_close_its_box(queue, 3, results);

    const std::vector<Notice> notices = NotificationDaemon::notices();
    QCOMPARE(notices.size(), std::size_t{1});
    QCOMPARE(notices[0].summary, summary);
    QCOMPARE(notices[0].body, body);
    QCOMPARE(notices[0].icon, QStringLiteral("video-converter"));
    QCOMPARE(notices[0].desktop_entry, QStringLiteral("video-converter"));
    QCOMPARE(notices[0].app_name, QStringLiteral("视频转换器"));
    QCOMPARE(notices[0].replaces_id, 0U);
    QCOMPARE(notices[0].category, category);
    QCOMPARE(notices[0].urgency, urgency);
    QCOMPARE(notices[0].actions, (QStringList{"default", "视频转换器"}));

    QVERIFY(!root_->isActiveWindow());
    NotificationDaemon::choose(1, QStringLiteral("default"));
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
}

void DesktopNotificationTest::says_nothing_of_an_end_in_sight_data() {
    QTest::addColumn<bool>("asked_to_stop");
    QTest::newRow("the window active") << false;
    // The user is looking at the question, in front of the window.
    QTest::newRow("its stop question active") << true;
}

void DesktopNotificationTest::says_nothing_of_an_end_in_sight() {
    QFETCH(bool, asked_to_stop);
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(2);
    if (asked_to_stop) {
        QMessageBox* question = ask_to_stop();
        QVERIFY(question != nullptr);
        // Not qWaitForWindowActive: a box counts as active as soon as the
        // window it belongs to is.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), question, kPatienceMs);
        QVERIFY(!root_->isActiveWindow());
    } else {
        QVERIFY(root_->isActiveWindow());
    }
    end_batch_and_close_its_box(queue, 2);
    QCOMPARE(NotificationDaemon::notices().size(), std::size_t{0});
}

// A quit signal stops the batch while the window is open, though another
// window is in front: the program is being ended on purpose, and the end is
// no news to tell.
void DesktopNotificationTest::says_nothing_of_a_quit_signal_s_end() {
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(2);
    QWidget elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere, kPatienceMs));
    // The loop's end is recorded: what follows it is the program's own end,
    // as it runs once its event loop has returned.
    std::vector<int> loop_exits;
    QuitPolicy policy([this] { app_->stop_batch(); },
                      [&](int status) { loop_exits.push_back(status); }, [](int) {});
    policy.on_quit_signal(SIGTERM);
    QCOMPARE(loop_exits.size(), std::size_t{1});
    root_->hide();
    end_batch(queue, 2);
    app_->wait_for_running_batch();
    QCOMPARE(NotificationDaemon::notices().size(), std::size_t{0});
}

void DesktopNotificationTest::tells_the_window_s_closing_and_then_the_end_data() {
    QTest::addColumn<int>("finished");
    QTest::addColumn<bool>("stopped_first");
    QTest::addColumn<QString>("goes_on");
    QTest::addColumn<std::vector<JobResult>>("results");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    const std::vector all_converted{JobResult::converted, JobResult::converted,
                                    JobResult::converted};
    QTest::newRow("one of three done")
        << 1 << false << QStringLiteral("转换将在后台继续，还有 2 个文件") << all_converted
        << QStringLiteral("视频转换完成") << QStringLiteral("已转换 3 个。");
    QTest::newRow("two of three done: one file left")
        << 2 << false << QStringLiteral("转换将在后台继续，还有 1 个文件") << all_converted
        << QStringLiteral("视频转换完成") << QStringLiteral("已转换 3 个。");
    // 停止 chosen in the window before it was closed: nothing goes on, and
    // only the end is told.
    QTest::newRow("stopped from the window first")
        << 1 << true << QString()
        << std::vector{JobResult::converted, JobResult::stopped, JobResult::not_started}
        << QStringLiteral("视频转换已停止")
        << QStringLiteral("已转换 1 个，已停止 1 个，未开始 1 个。");
}

// Closed with files still to do: the notice comes at once, and the end, which
// no box shows, replaces it.
void DesktopNotificationTest::tells_the_window_s_closing_and_then_the_end() {
    QFETCH(int, finished);
    QFETCH(bool, stopped_first);
    QFETCH(QString, goes_on);
    QFETCH(std::vector<JobResult>, results);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(3);
    for (int i = 0; i < finished; ++i) {
        queue.finish_media(static_cast<std::size_t>(i));
    }
    if (stopped_first) {
        QMessageBox* question = ask_to_stop();
        QVERIFY(question != nullptr);
        QAbstractButton* stop = nullptr;
        for (QAbstractButton* button : question->buttons()) {
            if (button->text() == QStringLiteral("停止")) {
                stop = button;
            }
        }
        QVERIFY(stop != nullptr);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kPatienceMs);
    }
    root_->close();
    std::vector<Notice> notices = NotificationDaemon::notices();
    if (goes_on.isEmpty()) {
        QCOMPARE(notices.size(), std::size_t{0});
    } else {
        QCOMPARE(notices.size(), std::size_t{1});
        QCOMPARE(notices[0].summary, goes_on);
        QCOMPARE(notices[0].body, QString());
        QCOMPARE(notices[0].icon, QStringLiteral("video-converter"));
        QCOMPARE(notices[0].category, QStringLiteral("transfer"));
        QCOMPARE(notices[0].urgency, 1);
        QCOMPARE(notices[0].actions, (QStringList{"default", "视频转换器", "stop", "停止转换"}));
    }

    end_batch(queue, 3, results);
    app_->wait_for_running_batch();
    notices = NotificationDaemon::notices();
    QCOMPARE(notices.size(), goes_on.isEmpty() ? std::size_t{1} : std::size_t{2});
    QCOMPARE(notices.back().summary, summary);
    QCOMPARE(notices.back().body, body);
    // The daemon's first notice is number 1.
    QCOMPARE(notices.back().replaces_id, goes_on.isEmpty() ? 0U : 1U);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// 停止转换 on the notice stops the batch that goes on without its window, as
// the window's 停止 does; its end then replaces the notice.
void DesktopNotificationTest::stops_from_the_notice_of_a_closed_window() {
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(3);
    root_->close();
    QCOMPARE(NotificationDaemon::notices().size(), std::size_t{1});
    const QPushButton* convert = root_->findChild<QPushButton*>(QStringLiteral("convert_button"));
    QVERIFY(convert != nullptr);
    NotificationDaemon::choose(1, QStringLiteral("stop"));
    // The stop is under way: what the window's button shows once it is.
    QTRY_COMPARE_WITH_TIMEOUT(convert->text(), QStringLiteral("正在停止…"), kPatienceMs);
    // Another program's notice with the same action changes nothing.
    NotificationDaemon::choose(7, QStringLiteral("stop"));

    end_batch(queue, 3, {JobResult::converted, JobResult::stopped, JobResult::not_started});
    app_->wait_for_running_batch();
    const std::vector<Notice> notices = NotificationDaemon::notices();
    QCOMPARE(notices.size(), std::size_t{2});
    QCOMPARE(notices[1].summary, QStringLiteral("视频转换已停止"));
    QCOMPARE(notices[1].replaces_id, 1U);
    QCOMPARE(notices[1].urgency, 0);
}

// Clicked, the notice of a closed window brings it back with the batch as it
// stands now, not as it was when closed: caption, bar and list caught up, and
// its stop at work.
void DesktopNotificationTest::brings_the_window_back_from_the_notice() {
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(3);
    for (std::size_t i = 0; i < 3; ++i) {
        queue.set_duration(i, 10);
    }
    queue.set_outcome(0, JobResult::converted, {});
    queue.finish_media(0);
    root_->close();
    QVERIFY(!root_->isVisible());
    QCOMPARE(app_->state(), VideoConverterApp::State::unseen);
    // Out of sight, the batch goes on.
    queue.set_outcome(1, JobResult::converted, {});
    queue.finish_media(1);
    queue.start_encoding(2);
    queue.set_encoded(2, 5);

    NotificationDaemon::choose(1, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(app_->state(), VideoConverterApp::State::running, kPatienceMs);
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    const WindowControls ui = window_controls(root_.get());
    QVERIFY2(ui.label->text().startsWith(QStringLiteral("正在转换 · 已完成 83%")),
             qPrintable(ui.label->text()));
    QCOMPARE(ui.progress->value(), 833);
    const auto* files = root_->findChild<QAbstractItemModel*>();
    QVERIFY(files != nullptr);
    QCOMPARE(files->index(1, 1).data().toString(), QStringLiteral("已转换"));
    QCOMPARE(files->index(2, 1).data().toString(), QStringLiteral("正在转换 50%"));

    QMessageBox* question = ask_to_stop();
    QVERIFY(question != nullptr);
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QStringLiteral("停止")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QCOMPARE(app_->state(), VideoConverterApp::State::stopping);
    end_batch_and_close_its_box(queue, 3,
                                {JobResult::converted, JobResult::converted, JobResult::stopped});
}

// Closed while paused, the batch waits: its notice says so and offers to go
// on. Clicked, it shows the window still paused; 继续 on it resumes the batch,
// which then goes on out of sight as any other.
void DesktopNotificationTest::resumes_from_the_notice_of_a_paused_window() {
    NotificationDaemon daemon;
    ProgressQueue& queue = start_batch(3);
    queue.finish_media(0);
    auto* pause = root_->findChild<QPushButton*>(QStringLiteral("pause_button"));
    QVERIFY(pause != nullptr);
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(app_->state(), VideoConverterApp::State::paused);
    root_->close();
    QVERIFY(!root_->isVisible());
    std::vector<Notice> notices = NotificationDaemon::notices();
    QCOMPARE(notices.size(), std::size_t{1});
    QCOMPARE(notices[0].summary, QStringLiteral("转换已暂停，还有 2 个文件"));
    QCOMPARE(notices[0].actions,
             (QStringList{"default", "视频转换器", "resume", "继续", "stop", "停止转换"}));

    NotificationDaemon::choose(1, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(app_->state(), VideoConverterApp::State::paused, kPatienceMs);
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QCOMPARE(window_controls(root_.get()).label->text(), QStringLiteral("已暂停"));
    QCOMPARE(pause->text(), QStringLiteral("继续"));

    root_->close();
    NotificationDaemon::choose(1, QStringLiteral("resume"));
    QTRY_COMPARE_WITH_TIMEOUT(app_->state(), VideoConverterApp::State::unseen, kPatienceMs);
    notices = NotificationDaemon::notices();
    QCOMPARE(notices.size(), std::size_t{3});
    QCOMPARE(notices[2].summary, QStringLiteral("转换将在后台继续，还有 2 个文件"));
    QCOMPARE(notices[2].replaces_id, 1U);
    QVERIFY(!root_->isVisible());

    NotificationDaemon::choose(1, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(app_->state(), VideoConverterApp::State::running, kPatienceMs);
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    end_batch_and_close_its_box(queue, 3,
                                {JobResult::converted, JobResult::converted, JobResult::converted});
}

// A bus, but nobody serving notifications: the batch ends as ever, and the
// window can go at once.
void DesktopNotificationTest::says_nothing_without_a_daemon() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kDaemon));
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_message);
    ProgressQueue& queue = start_batch(2);
    QWidget elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere, kPatienceMs));
    end_batch_and_close_its_box(queue, 2);
    root_->close();
    app_.reset();
    qInstallMessageHandler(previous);
    QCOMPARE(messages, QStringList());
}

// Run with a session bus address where no bus listens.
void DesktopNotificationTest::says_nothing_without_a_bus() {
    if (QDBusConnection::sessionBus().isConnected()) {
        QSKIP("a session bus is there; run with DBUS_SESSION_BUS_ADDRESS naming none");
    }
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_message);
    ProgressQueue& queue = start_batch(2);
    root_->close();
    end_batch(queue, 2);
    app_->wait_for_running_batch();
    app_.reset();
    qInstallMessageHandler(previous);
    QCOMPARE(messages, QStringList());
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    DesktopNotificationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_notification_test.moc"
