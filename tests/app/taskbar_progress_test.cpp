// The batch's progress on the launcher entry: the window's signals, caught by
// a listener of its own on a private session bus (on_private_session_bus.sh),
// and a program without a session bus.
#include "app/desktop/taskbar_progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/window/video_converter_app.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

namespace {

struct Update {
    QString app_uri;
    bool visible = false;
    double progress = -1;
};

// Every launcher entry update on the bus, from a connection of its own, as a
// dock would see them.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    std::vector<Update> updates;

    bool listen() {
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock")));
        return bus_->isConnected() &&
               bus_->connect(QString(), QString(),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), this, SLOT(on_update(QDBusMessage)));
    }
    std::size_t hidden() const {
        return std::count_if(updates.begin(), updates.end(),
                             [](const Update& u) { return !u.visible; });
    }

private slots:
    void on_update(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        Update update;
        update.app_uri = args.value(0).toString();
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(1));
        update.visible = properties.value(QStringLiteral("progress-visible")).toBool();
        update.progress = properties.value(QStringLiteral("progress"), -1.0).toDouble();
        updates.push_back(update);
    }

private:
    std::unique_ptr<QDBusConnection> bus_;
};

// Collects Qt's warnings: a program without a session bus must say nothing.
QStringList messages;
void collect_message(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages << text;
}

}  // namespace

class TaskbarProgressTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rises_during_a_batch_and_is_hidden_at_its_end();
    void is_hidden_once_on_a_stop();
    void says_nothing_without_a_session_bus();

private:
    // Starts a batch of two sources of 100 s each, whose encoders then report
    // rising media time from this object's timer.
    ProgressQueue& start_batch();
    void end_batch(ProgressQueue& queue);

    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    QTimer encoders_;
    double encoded_ = 0;
};

void TaskbarProgressTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    encoded_ = 0;
}

void TaskbarProgressTest::cleanup() {
    encoders_.stop();
    encoders_.disconnect();
    batch_->release();
    app_.reset();
    root_.reset();
}

ProgressQueue& TaskbarProgressTest::start_batch() {
    app_->choose_files({"/v/a.mp4", "/v/b.mp4"});
    app_->start_conversion();
    ProgressQueue& queue = batch_->queue();
    queue.set_duration(0, 100);
    queue.set_duration(1, 100);
    encoders_.setInterval(20);
    QObject::connect(&encoders_, &QTimer::timeout, [this, &queue] {
        encoded_ = std::min(encoded_ + 0.5, 100.0);
        queue.set_encoded(0, encoded_);
        queue.set_encoded(1, encoded_);
    });
    encoders_.start();
    return queue;
}

void TaskbarProgressTest::end_batch(ProgressQueue& queue) {
    encoders_.stop();
    batch_->outcomes() = {{JobResult::converted, "/v/a.mp4", "/v/a.webm", {}, {}},
                          {JobResult::converted, "/v/b.mp4", "/v/b.webm", {}, {}}};
    queue.put(ProgressEvent::finished_count(2));
    queue.put(ProgressEvent::end_of_batch());
    bool box_seen = false;
    answer_next_modal([&](QWidget* modal) {
        box_seen = true;
        static_cast<QDialog*>(modal)->accept();
    });
    QTRY_VERIFY_WITH_TIMEOUT(box_seen, kPatienceMs);
}

void TaskbarProgressTest::rises_during_a_batch_and_is_hidden_at_its_end() {
    LauncherListener dock;
    QVERIFY(dock.listen());
    ProgressQueue& queue = start_batch();
    // The limit only ends a hang.
    QTRY_VERIFY_WITH_TIMEOUT(dock.updates.size() >= 3 && dock.updates.back().progress > 0,
                             kPatienceMs);
    end_batch(queue);
    QTRY_VERIFY_WITH_TIMEOUT(dock.hidden() == 1, kPatienceMs);

    const Update last = dock.updates.back();
    QVERIFY(!last.visible);
    dock.updates.pop_back();
    double before = 0;
    for (const Update& update : dock.updates) {
        QCOMPARE(update.app_uri, QStringLiteral("application://video-converter.desktop"));
        QVERIFY(update.visible);
        QVERIFY2(update.progress >= before && update.progress <= 1, "progress went back");
        before = update.progress;
    }
    QVERIFY(before > 0);
}

void TaskbarProgressTest::is_hidden_once_on_a_stop() {
    LauncherListener dock;
    QVERIFY(dock.listen());
    ProgressQueue& queue = start_batch();
    QTRY_VERIFY_WITH_TIMEOUT(!dock.updates.empty(), kPatienceMs);
    app_->stop_batch();
    QTRY_VERIFY_WITH_TIMEOUT(dock.hidden() == 1, kPatienceMs);
    // The batch goes on until its jobs have stopped, and its polls go on too;
    // none of them shows the progress again, nor does its end hide it twice.
    end_batch(queue);
    QTRY_COMPARE_WITH_TIMEOUT(app_->state(), VideoConverterApp::State::chosen, kPatienceMs);
    QCOMPARE(dock.hidden(), std::size_t{1});
    QVERIFY(!dock.updates.back().visible);
}

// Run with a session bus address where no bus listens.
void TaskbarProgressTest::says_nothing_without_a_session_bus() {
    if (QDBusConnection::sessionBus().isConnected()) {
        QSKIP("a session bus is there; run with DBUS_SESSION_BUS_ADDRESS naming none");
    }
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_message);
    {
        TaskbarProgress taskbar;
        taskbar.begin();
        taskbar.show(0.5);
        taskbar.hide();
    }
    qInstallMessageHandler(previous);
    QCOMPARE(messages, QStringList());
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    TaskbarProgressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "taskbar_progress_test.moc"
