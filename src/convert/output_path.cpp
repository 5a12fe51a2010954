#include "convert/output_path.h"

#ifdef __APPLE__
#include <QString>
#endif

std::string output_path_for(const std::string& input_path) {
    const std::size_t slash = input_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input_path.rfind('.');
    if (dot != std::string::npos && dot > name_start) {
        // A name made only of leading dots before the last one (".mp4", "..mp4")
        // is a hidden file's name, not an extension.
        const std::string_view before_dot(input_path.data() + name_start, dot - name_start);
        if (before_dot.find_first_not_of('.') != std::string_view::npos) {
            return input_path.substr(0, dot) + ".webm";
        }
    }
    return input_path + ".webm";
}

std::string output_collision_key(const std::string& output_path) {
#ifdef __APPLE__
    // APFS, by default, ignores letter case and Unicode normalisation when it
    // looks a name up: "A.webm" and "a.webm" are one file. The key is never used
    // as a path, so the lossy decoding costs at most an unneeded wait.
    return QString::fromUtf8(output_path)
        .normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .toUtf8()
        .toStdString();
#else
    return output_path;
#endif
}
