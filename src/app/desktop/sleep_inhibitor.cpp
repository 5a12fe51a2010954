#include "app/desktop/sleep_inhibitor.h"

#include <QString>
#include <string>
#include <system_error>

#include "convert/io/console.h"

namespace {

QString reason_text(std::size_t file_count) {
    return QStringLiteral("正在转换 %1 个视频文件").arg(file_count);
}

void report_failure(const QString& why) {
    try {
        Console::standard_error().write_line(
            "Could not keep the machine awake during the batch: " + why.toStdString() + "\n");
    } catch (const std::system_error&) {
        // Standard error is gone: there is nobody left to tell, and the batch
        // must run all the same.
    }
}

}  // namespace

#ifdef __APPLE__

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

struct SleepInhibitor::Hold {
    IOPMAssertionID assertion = 0;
};

SleepInhibitor::SleepInhibitor(std::size_t file_count) {
    const std::string reason = reason_text(file_count).toStdString();
    CFStringRef name =
        CFStringCreateWithCString(kCFAllocatorDefault, reason.c_str(), kCFStringEncodingUTF8);
    IOPMAssertionID assertion = 0;
    const IOReturn status = IOPMAssertionCreateWithName(kIOPMAssertPreventUserIdleSystemSleep,
                                                        kIOPMAssertionLevelOn, name, &assertion);
    if (name != nullptr) {
        CFRelease(name);
    }
    if (status != kIOReturnSuccess) {
        report_failure(QStringLiteral("IOPMAssertionCreateWithName returned 0x%1")
                           .arg(static_cast<unsigned>(status), 0, 16));
        return;
    }
    hold_ = std::make_shared<Hold>();
    hold_->assertion = assertion;
}

void SleepInhibitor::release() {
    if (hold_) {
        IOPMAssertionRelease(hold_->assertion);
        hold_.reset();
    }
}

#else

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include "app/texts/window_texts.h"

// logind keeps its inhibitor lock for as long as any copy of the descriptor it
// answered with stays open: the one here, and the reply's until the watcher
// that holds the reply is deleted.
struct SleepInhibitor::Hold {
    bool released = false;
    QDBusUnixFileDescriptor lock;
};

SleepInhibitor::SleepInhibitor(std::size_t file_count) : hold_(std::make_shared<Hold>()) {
    // Connecting is a local socket and the bus's greeting, done once per
    // process; only logind's answer, which may take long, is waited for
    // asynchronously.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        report_failure(bus.lastError().message());
        return;
    }
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("idle:sleep") << window_texts::kTitle << reason_text(file_count)
            << QStringLiteral("block");
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(inhibit), QCoreApplication::instance());
    // The hold is shared with the watcher: the answer may come after this
    // object is gone, and its descriptor must then be closed, not kept.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [hold = hold_](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                         if (reply.isError()) {
                             report_failure(reply.error().message());
                             return;
                         }
                         if (!hold->released) {
                             hold->lock = reply.value();
                         }
                     });
}

void SleepInhibitor::release() {
    if (hold_) {
        hold_->released = true;
        hold_->lock = QDBusUnixFileDescriptor();
        hold_.reset();
    }
}

#endif

SleepInhibitor::~SleepInhibitor() {
    release();
}
