#include "convert/text/notes.h"

#include <string>

namespace notes {

namespace {

std::string tracks_text(int tracks, const std::string& kind) {
    return std::to_string(tracks) + " " + kind + (tracks == 1 ? " track" : " tracks");
}

}  // namespace

Message picture_subtitles_left_out(int tracks) {
    return {tracks_text(tracks, "picture subtitle") + " left out (WebM holds only text subtitles)",
            "已略去 " + std::to_string(tracks) + " 条图形字幕（WebM 只支持文字字幕）"};
}

Message unknown_subtitles_left_out(int tracks) {
    return {tracks_text(tracks, "subtitle") + " of a kind ffmpeg cannot turn into text left out",
            "已略去 " + std::to_string(tracks) + " 条字幕（ffmpeg 无法将其转为文字）"};
}

Message audio_mixed_down(int track, int channels) {
    const std::string number = std::to_string(track);
    const std::string count = std::to_string(channels);
    return {"Audio track " + number + " mixed down from " + count +
                " channels to 7.1 (Opus holds at most 8)",
            "第 " + number + " 条音轨已从 " + count + " 声道缩混为 7.1（Opus 最多支持 8 个声道）"};
}

Message already_webm() {
    return {"the source is a WebM file already: it is its own result, so it was left as it is",
            "源文件已是 WebM 文件，本身就是转换结果，因此保持原样"};
}

}  // namespace notes
