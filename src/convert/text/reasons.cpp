/*
 * Turns failures, handed over as error codes, exit statuses, signal numbers or ffmpeg's own words,
 * into a Message in both languages. Foreign wording is passed on as it comes: the Chinese sentence
 * explains it first and puts it in brackets. The functions keep no state, and the caller picks the
 * one that fits; a few then look at the error's value to choose a closer sentence. errno_text
 * gives system errors one common form, and paths quoted in English go through readable_path
 * because the console prints them.
 */
#include "convert/text/reasons.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "convert/text/readable_path.h"

namespace reasons {

// ENOSPC on Linux, for example, reads "[Errno 28] No space left on device". The label is right
// only for a code whose value is an errno.
std::string errno_text(const std::error_code& error) {
    return "[Errno " + std::to_string(error.value()) + "] " + error.message();
}

// Two decimals are always kept: 12.5 gives "12.50". to_chars writes no terminator, so the end it
// returns is what bounds the string.
std::string seconds_text(double seconds) {
    std::array<char, 32> text{};
    // to_chars ignores the locale, which Qt sets from the environment.
    const auto end =
        std::to_chars(text.begin(), text.end(), seconds, std::chars_format::fixed, 2).ptr;
    return std::string(text.begin(), end);
}

Message ffmpeg_said(const std::string& words) {
    // A few of ffmpeg's words say plainly what is wrong with the source; the
    // rest can only be passed on as ffmpeg's.
    struct Known {
        std::string_view words;
        const char* sentence;
    };
    static constexpr std::array<Known, 3> known = {{
        {"No such file or directory", "找不到源文件"},
        {"Invalid data found when processing input", "无法识别源文件"},
        {"Permission denied", "无权读取源文件"},
    }};
    // The whole text must match: the same words with a prefix or a trailing newline get the
    // general sentence. The words stay in the message either way, so a match only improves the
    // Chinese explanation.
    const auto found = std::find_if(known.begin(), known.end(),
                                    [&](const Known& entry) { return words == entry.words; });
    const std::string sentence = found != known.end() ? found->sentence : "ffmpeg 报错";
    return {words, sentence + "（" + words + "）"};
}

Message ffmpeg_exited(int status) {
    const std::string number = std::to_string(status);
    return {"ffmpeg exited with status " + number, "ffmpeg 异常退出（退出码 " + number + "）"};
}

Message ffmpeg_killed(int signal_number) {
    const std::string number = std::to_string(signal_number);
    return {"ffmpeg was killed by signal " + number, "ffmpeg 被信号 " + number + " 终止"};
}

Message disk_full(const std::string& words) {
    return {"the disk is full (" + words + ")", "磁盘已满（" + words + "）"};
}

Message not_written(const std::string& words) {
    return {"the result could not be written (" + words + ")", "无法写入结果文件（" + words + "）"};
}

Message not_flushed(const std::error_code& error) {
    // A used-up quota (EDQUOT) is reported as a full disk too, since both mean this process can
    // store no more. The comparison needs a code that carries errno values.
    if (error.value() == ENOSPC || error.value() == EDQUOT) {
        return disk_full(error.message());
    }
    return {"the result could not be written to the disk (" + errno_text(error) + ")",
            "无法将结果文件写入磁盘（" + errno_text(error) + "）"};
}

Message source_ends_early(double encoded_seconds, double source_seconds) {
    const std::string encoded = seconds_text(encoded_seconds);
    const std::string whole = seconds_text(source_seconds);
    return {"the source ends early: " + encoded + " s of " + whole + " s converted",
            "源文件提前结束：已转换 " + encoded + " 秒，共 " + whole + " 秒"};
}

// `kind` is a file mode as stat gives it, with or without its permission bits.
Message not_a_regular_file(unsigned kind) {
    struct Kind {
        unsigned mode;
        const char* english;
        const char* chinese;
    };
    static constexpr Kind kinds[] = {
        {S_IFIFO, "a named pipe", "命名管道"},
        {S_IFSOCK, "a socket", "套接字"},
        {S_IFCHR, "a character device", "字符设备"},
        {S_IFBLK, "a block device", "块设备"},
        {S_IFDIR, "a folder", "文件夹"},
    };
    for (const Kind& entry : kinds) {
        // The type is a number within S_IFMT, not a set of flags, so the masked value is compared
        // whole: 0040755 masks to 0040000, a folder. Testing single bits would take a block device
        // (0060000) for a character device (0020000).
        if ((kind & S_IFMT) == entry.mode) {
            return {std::string("not a regular file: it is ") + entry.english,
                    std::string("不是普通文件，而是") + entry.chinese};
        }
    }
    return {"not a regular file", "不是普通文件"};
}

Message source_encrypted() {
    return {"the source is encrypted (DRM); it cannot be converted",
            "源文件已加密（DRM），无法转换"};
}

Message source_unanswered(double seconds) {
    // The cast drops the fraction, so 30.0 reads "30" and not "30.000000"; 0.5 would read "0".
    const std::string limit = std::to_string(static_cast<long long>(seconds));
    return {"the source could not be read: no answer within " + limit + " s",
            "无法读取源文件：" + limit + " 秒内没有任何回应"};
}

Message reader_crashed() {
    return {"the source could not be read: ffmpeg's reader crashed on it",
            "无法读取源文件：ffmpeg 的读取程序在读取它时崩溃了"};
}

Message source_unreadable(const std::string& words) {
    return {"the source could not be read (" + words + ")", "无法读取源文件（" + words + "）"};
}

Message source_damaged(const std::string& words) {
    return {"the source is damaged (" + words + ")", "源文件已损坏（" + words + "）"};
}

Message recording_unfinished(const std::string& words) {
    return {"the recording was never finished: its index is missing (" + words + ")",
            "录制未完成：文件缺少索引（" + words + "）"};
}

Message cannot_run(const std::error_code& error, const std::string& program) {
    const std::string words = errno_text(error);
    // The English sentence is the same on both paths; only the Chinese one tells a program that
    // was not found from one that would not start.
    if (error.value() == ENOENT) {
        return {words + ": '" + program + "'", "找不到 " + program + "（" + words + "）"};
    }
    return {words + ": '" + program + "'", "无法运行 " + program + "（" + words + "）"};
}

Message cannot_create(const std::error_code& error, const std::string& output_path) {
    const std::string words = errno_text(error);
    // The Chinese sentence leaves the path out here and names the cause, the length of the name,
    // instead.
    if (error.value() == ENAMETOOLONG) {
        return {words + ": '" + readable_path(output_path) + "'",
                "结果文件名过长（" + words + "）"};
    }
    return {words + ": '" + readable_path(output_path) + "'", "无法创建结果文件（" + words + "）"};
}

Message broken_link(const std::string& output_path) {
    // The English text quotes the whole path, while the Chinese one names only its last component:
    // "clip.webm" for "/films/clip.webm".
    return {"the result's path is a broken symbolic link: '" + readable_path(output_path) + "'",
            std::filesystem::path(output_path).filename().string() +
                " 是失效的符号链接，无法写入结果文件"};
}

Message system_error(const std::error_code& error) {
    const std::string words = errno_text(error);
    return {words, "系统错误（" + words + "）"};
}

Message unexpected(const std::string& what) {
    // An exception may carry no text; the sentence then stands alone, without a dangling colon or
    // empty brackets.
    if (what.empty()) {
        return {"Unexpected error", "意外错误"};
    }
    return {"Unexpected error: " + what, "意外错误（" + what + "）"};
}

}  // namespace reasons
