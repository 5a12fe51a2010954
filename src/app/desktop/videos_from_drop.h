#pragma once

#include <QList>
#include <QUrl>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How files reach the window other than through its dialog: dropped on it,
// opened from the desktop, named on the command line. Takes the paths as the
// new selection, as a choice in the dialog would, or returns false when the
// window cannot take one now (a batch is running).
using TakeSelection = std::function<bool(std::vector<std::string> paths)>;

// The extensions of the dialog's file-type filter, without the dot.
inline constexpr std::array<std::string_view, 15> kVideoExtensions = {
    "mp4", "mov",  "avi", "mkv", "flv", "m4v",  "wmv", "3gp",
    "mpg", "mpeg", "vob", "ts",  "mts", "m2ts", "webm"};

// Whether a file name ends in one of kVideoExtensions, in any letter case.
bool has_video_extension(std::string_view name);

// The local path that url names, as bytes: the percent-encoded form keeps a
// name that is not UTF-8, which QUrl::toLocalFile() cannot. Empty where url
// names no file on this machine.
std::string local_path(const QUrl& url);

// The selection a drop of urls makes, in drop order: each local video file,
// and for each folder the video files directly inside it, in name order.
// Anything else (other files, sub-folders, hidden entries of a folder, remote
// URLs, paths that do not exist) is left out, as is a second mention of a path.
// Paths are bytes as the file system spells them, whatever their encoding.
std::vector<std::string> videos_from_drop(const QList<QUrl>& urls);
