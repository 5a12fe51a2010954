#include "convert/job/progress_time.h"

#include <QString>

std::optional<std::string> progress_time(std::string_view line) {
    // Most lines carry no time; skip decoding them. Lenient decoding turns only
    // bytes >= 0x80 into U+FFFD and never swallows an ASCII byte, so the key is
    // in the bytes exactly when it is in the decoded text.
    if (line.find("out_time=") == std::string_view::npos) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    // The piece after the first "=" up to the next one, whatever precedes the
    // key: "x=1 out_time=2" shows "1 out_time". Values such as "N/A" or a
    // negative time are shown as they come.
    return text.section(u'=', 1, 1).trimmed().toUtf8().toStdString();
}
