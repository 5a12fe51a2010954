// The escalation of a stop, with an encoder that ignores SIGTERM as ffmpeg in
// effect does while it is blocked writing. The grace period is chosen per case
// so that only the path under test can end the encoder.
#include "app/batch_stop.h"

#include <signal.h>
#include <sys/wait.h>

#include <QTest>
#include <optional>

#include "convert/process/running_encoders.h"
#include "gui_test_support.h"

namespace {

// Returns once the encoder ignores SIGTERM.
std::optional<EncoderProcess> start_deaf_encoder(RunningEncoders& encoders) {
    std::optional<EncoderProcess> encoder =
        encoders.start({"sh", "-c", "trap '' TERM; echo ready; exec sleep 120"});
    char ready[6];
    if (encoder && encoder->read(ready) == 0) {
        encoder.reset();
    }
    return encoder;
}

// Reads the encoder's output to its end and reaps it; returns the signal that
// ended it, or 0.
int ending_signal(EncoderProcess& encoder) {
    char rest[64];
    while (encoder.read(rest) != 0) {
    }
    const int status = encoder.wait();
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

class BatchStopTest : public QObject {
    Q_OBJECT

private slots:
    void a_second_quit_signal_kills_at_once() {
        RunningEncoders encoders;
        std::optional<EncoderProcess> encoder = start_deaf_encoder(encoders);
        QVERIFY(encoder);
        int give_ups = 0;
        BatchStop stop([&] { encoders.stop_all(); }, [&] { encoders.kill_all(); },
                       [&] { ++give_ups; }, std::chrono::hours(1));

        stop.on_quit_signal();
        stop.on_quit_signal();
        QCOMPARE(ending_signal(*encoder), SIGKILL);
        QCOMPARE(give_ups, 0);
    }

    void kills_after_the_grace_period_then_gives_up() {
        RunningEncoders encoders;
        std::optional<EncoderProcess> encoder = start_deaf_encoder(encoders);
        QVERIFY(encoder);
        int give_ups = 0;
        BatchStop stop([&] { encoders.stop_all(); }, [&] { encoders.kill_all(); },
                       [&] { ++give_ups; }, std::chrono::milliseconds(50));

        stop.on_quit_signal();
        QTRY_COMPARE_WITH_TIMEOUT(give_ups, 1, kPatienceMs);
        QCOMPARE(ending_signal(*encoder), SIGKILL);
        // Nothing starts once a stop has begun.
        QVERIFY(!encoders.start({"true"}));
    }
};

QTEST_GUILESS_MAIN(BatchStopTest)
#include "batch_stop_test.moc"
