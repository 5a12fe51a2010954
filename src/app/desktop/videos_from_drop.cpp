#include "app/desktop/videos_from_drop.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QByteArray>
#include <algorithm>
#include <memory>
#include <set>

namespace {

bool is_regular_file(const std::string& path) {
    struct stat status {};
    // Follows links: a link to a video is taken as the video.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The video files directly inside folder, in byte order of their names (the
// code point order of UTF-8 names). Hidden entries are left out, as the dialog
// and file managers do not show them.
std::vector<std::string> videos_in_folder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string prefix = folder == "/" ? folder : folder + '/';
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) {
        return {};  // Unreadable: the drop brings nothing from it.
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name.front() != '.' && has_video_extension(name) &&
            is_regular_file(prefix + std::string(name))) {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
        name.insert(0, prefix);
    }
    return names;
}

}  // namespace

std::string local_path(const QUrl& url) {
    if (!url.isLocalFile()) {
        return {};
    }
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost")) {
        return {};
    }
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return path.toStdString();
}

bool has_video_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(
        kVideoExtensions.begin(), kVideoExtensions.end(), [&](std::string_view known) {
            return std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                              [](char given, char wanted) {
                                  // ASCII only: a byte of a multi-byte character never
                                  // folds onto a letter.
                                  const char lower = given >= 'A' && given <= 'Z'
                                                         ? static_cast<char>(given - 'A' + 'a')
                                                         : given;
                                  return lower == wanted;
                              });
        });
}

std::vector<std::string> videos_from_drop(const QList<QUrl>& urls) {
    std::vector<std::string> videos;
    std::set<std::string> seen;
    const auto take = [&](std::string path) {
        if (seen.insert(path).second) {
            videos.push_back(std::move(path));
        }
    };
    for (const QUrl& url : urls) {
        std::string path = local_path(url);
        if (path.empty()) {
            continue;
        }
        if (is_folder(path)) {
            for (std::string& video : videos_in_folder(path)) {
                take(std::move(video));
            }
        } else if (has_video_extension(path.substr(path.rfind('/') + 1)) && is_regular_file(path)) {
            take(std::move(path));
        }
    }
    return videos;
}
