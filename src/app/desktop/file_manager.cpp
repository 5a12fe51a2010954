/*
 * Groups the given paths by the folder that holds them, then asks the desktop once per folder to
 * show that group. On macOS each group becomes the arguments of one detached process. Elsewhere
 * each group goes out as an asynchronous D-Bus call, and an error reply leads to opening the
 * folder instead, with nothing selected in it.
 */
#include "app/desktop/file_manager.h"

#include <QFileInfo>
#include <map>
#include <vector>

namespace {

// The files by folder, folders in the order of their first file.
std::vector<QStringList> by_folder(const QStringList& paths) {
    std::vector<QStringList> folders;
    std::map<QString, std::size_t> index;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // The size is read before the new list is appended, so it is that list's position. For
        // /a/x, /b/y, /a/z the index holds /a at 0 and /b at 1, and the result is {/a/x, /a/z},
        // {/b/y}.
        const auto [found, added] = index.try_emplace(folder, folders.size());
        if (added) {
            folders.emplace_back();
        }
        folders[found->second] << path;
    }
    return folders;
}

}  // namespace

#ifdef __APPLE__

#include <QProcess>

void show_in_file_manager(const QStringList& paths) {
    for (const QStringList& files : by_folder(paths)) {
        // One Finder window per folder, its files selected.
        QProcess::startDetached(QStringLiteral("/usr/bin/open"), QStringList{"-R"} + files);
    }
}

#else

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace {

void open_folder(const QString& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

}  // namespace

void show_in_file_manager(const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QStringList& files : by_folder(paths)) {
        if (!bus.isConnected()) {
            // front() is valid: by_folder creates a list only to put a path in it at once.
            open_folder(files.front());
            continue;
        }
        QStringList uris;
        for (const QString& file : files) {
            uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        }
        QDBusMessage show = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        show << uris << QString();
        // Without a file manager on the bus, the call fails at once; the
        // desktop then opens the folder with whatever it has.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(show));
        // The path is copied into the lambda because the groups are gone by the time the answer
        // arrives.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [folder_file = files.front()](QDBusPendingCallWatcher* call) {
                             if (call->isError()) {
                                 open_folder(folder_file);
                             }
                             // The watcher has no parent, so this frees it; deletion waits for the
                             // event loop because the watcher is still emitting its signal here.
                             call->deleteLater();
                         });
    }
}

#endif
