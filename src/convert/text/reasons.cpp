#include "convert/text/reasons.h"

#include <array>
#include <cerrno>
#include <charconv>

namespace reasons {

std::string errno_text(const std::error_code& error) {
    return "[Errno " + std::to_string(error.value()) + "] " + error.message();
}

std::string seconds_text(double seconds) {
    std::array<char, 32> text{};
    // to_chars ignores the locale, which Qt sets from the environment.
    const auto end =
        std::to_chars(text.begin(), text.end(), seconds, std::chars_format::fixed, 2).ptr;
    return std::string(text.begin(), end);
}

Message ffmpeg_said(const std::string& words) {
    return {words, "转换失败（" + words + "）"};
}

Message ffmpeg_exited(int status) {
    const std::string number = std::to_string(status);
    return {"ffmpeg exited with status " + number, "ffmpeg 异常退出（状态 " + number + "）"};
}

Message ffmpeg_killed(int signal_number) {
    const std::string number = std::to_string(signal_number);
    return {"ffmpeg was killed by signal " + number, "ffmpeg 被信号 " + number + " 强行终止"};
}

Message disk_full(const std::string& words) {
    return {"the disk is full (" + words + ")", "磁盘已满（" + words + "）"};
}

Message not_written(const std::string& words) {
    return {"the result could not be written (" + words + ")", "无法写入结果（" + words + "）"};
}

Message not_flushed(const std::error_code& error) {
    if (error.value() == ENOSPC || error.value() == EDQUOT) {
        return disk_full(error.message());
    }
    return {"the result could not be written to the disk (" + errno_text(error) + ")",
            "结果无法写入磁盘（" + errno_text(error) + "）"};
}

Message source_ends_early(double encoded_seconds, double source_seconds) {
    const std::string encoded = seconds_text(encoded_seconds);
    const std::string whole = seconds_text(source_seconds);
    return {"the source ends early: " + encoded + " s of " + whole + " s converted",
            "源文件提前结束：已转换 " + encoded + " 秒，共 " + whole + " 秒"};
}

Message source_unreadable(const std::string& words) {
    return {"the source could not be read (" + words + ")", "无法读取源文件（" + words + "）"};
}

Message cannot_run(const std::error_code& error, const std::string& program) {
    const std::string words = errno_text(error);
    if (error.value() == ENOENT) {
        return {words + ": '" + program + "'", "找不到 " + program + "（" + words + "）"};
    }
    return {words + ": '" + program + "'", "无法运行 " + program + "（" + words + "）"};
}

Message cannot_create(const std::error_code& error, const std::string& output_path) {
    const std::string words = errno_text(error);
    if (error.value() == ENAMETOOLONG) {
        return {words + ": '" + output_path + "'",
                "结果的文件名太长：'" + output_path + "'（" + words + "）"};
    }
    return {words + ": '" + output_path + "'",
            "无法创建结果文件：'" + output_path + "'（" + words + "）"};
}

Message broken_link(const std::string& output_path) {
    return {"the result's path is a broken symbolic link: '" + output_path + "'",
            "结果的路径是一个失效的符号链接：'" + output_path + "'"};
}

Message system_error(const std::error_code& error) {
    const std::string words = errno_text(error);
    return {words, "系统出错（" + words + "）"};
}

Message unexpected(const std::string& what) {
    if (what.empty()) {
        return {"Unexpected error", "意外出错"};
    }
    return {"Unexpected error: " + what, "意外出错（" + what + "）"};
}

}  // namespace reasons
