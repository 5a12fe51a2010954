// The escalation of a stop, with an encoder that ignores SIGTERM as ffmpeg in
// effect does while it is blocked writing. The grace period is chosen per case
// so that only the path under test can end the encoder.
#include "app/batch/batch_stop.h"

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
    void a_second_request_kills_at_once() {
        RunningEncoders encoders;
        std::optional<EncoderProcess> encoder = start_deaf_encoder(encoders);
        QVERIFY(encoder);
        BatchStop stop([&] { encoders.stop_all(); }, [&] { encoders.kill_all(); },
                       std::chrono::hours(1));

        QVERIFY(!stop.requested());
        stop.request();
        QVERIFY(stop.requested());
        stop.request();
        QCOMPARE(ending_signal(*encoder), SIGKILL);
    }

    void kills_after_the_grace_period() {
        RunningEncoders encoders;
        std::optional<EncoderProcess> encoder = start_deaf_encoder(encoders);
        QVERIFY(encoder);
        int kills = 0;
        BatchStop stop([&] { encoders.stop_all(); },
                       [&] {
                           ++kills;
                           encoders.kill_all();
                       },
                       std::chrono::milliseconds(50));

        stop.request();
        QTRY_COMPARE_WITH_TIMEOUT(kills, 1, kPatienceMs);
        QCOMPARE(ending_signal(*encoder), SIGKILL);
        // Nothing starts once a stop has begun.
        QVERIFY(!encoders.start({"true"}));
        // Killed once: a further request has nothing left to do.
        stop.request();
        QCOMPARE(kills, 1);
    }
};

QTEST_GUILESS_MAIN(BatchStopTest)
#include "batch_stop_test.moc"
