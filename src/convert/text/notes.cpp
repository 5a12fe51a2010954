/*
 * Builds each note as an English and a Chinese sentence from the same arguments, so that both
 * state the same facts. The functions keep no state and may be called in any order. They check
 * little of what they are given: track and programme numbers are printed as they come, so a caller
 * must already count from 1. The branches mostly decide which details can be stated, and drop a
 * name, a format or a count that is not known.
 */
#include "convert/text/notes.h"

#include <string>

namespace notes {

namespace {

// Only exactly 1 takes the singular: `kind` "subtitle" gives "1 subtitle track", but "0 subtitle
// tracks" and "2 subtitle tracks". The Chinese sentences need no such choice.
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

// The target layout is fixed in the text and `channels` is not compared with 8, so this holds only
// for a track that really was mixed down to 7.1.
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

Message audio_left_out_empty(int track) {
    const std::string number = std::to_string(track);
    return {"Audio track " + number + " left out: it holds no sound",
            "第 " + number + " 条音轨没有声音，已略去"};
}

Message audio_left_out_undecodable(int track, const std::string& format) {
    const std::string number = std::to_string(track);
    // Without a tag the general sentence would end in empty brackets.
    if (format.empty()) {
        return {"Audio track " + number + " left out: ffmpeg cannot decode its format",
                "第 " + number + " 条音轨的格式 ffmpeg 无法解码，已略去"};
    }
    return {"Audio track " + number + " left out: ffmpeg cannot decode its format (" + format + ")",
            "第 " + number + " 条音轨的格式（" + format + "）ffmpeg 无法解码，已略去"};
}

Message subtitle_left_out_empty(int track) {
    const std::string number = std::to_string(track);
    return {"Subtitle track " + number + " left out: it holds no text",
            "第 " + number + " 条字幕没有内容，已略去"};
}

Message subtitle_cues_unreadable(int track, int unreadable, int cues) {
    const std::string number = std::to_string(track);
    // With 3 of 3 cues unreadable the note speaks of the whole track, and so it does for 0 of 0;
    // with 2 of 3 it falls through and gives both counts. Testing >= rather than == also keeps a
    // count above the total from being printed as "4 of 3".
    if (unreadable >= cues) {
        return {"Subtitle track " + number + " left out: its text could not be read",
                "第 " + number + " 条字幕的文字无法读取，已略去"};
    }
    const std::string lost = std::to_string(unreadable);
    const std::string all = std::to_string(cues);
    return {
        "Subtitle track " + number + ": " + lost + " of " + all +
            " cues left out, their text could not be read",
        "第 " + number + " 条字幕中有 " + lost + " 句（共 " + all + " 句）的文字无法读取，已略去"};
}

Message programme_left_out(int programme, const std::string& name) {
    const std::string number = std::to_string(programme);
    // The brackets, and in English the space before them, belong to the optional part, so a
    // missing name leaves no gap: "Programme 2 (News) left out" or "Programme 2 left out".
    const std::string english = name.empty() ? "" : " (" + name + ")";
    const std::string chinese = name.empty() ? "" : "（" + name + "）";
    return {"Programme " + number + english +
                " left out: only the first programme with a picture is converted",
            "第 " + number + " 个节目" + chinese + "已略去：只转换第一个有画面的节目"};
}

Message video_left_out(int track, int width, int height, long long frames, int film) {
    const std::string number = std::to_string(track);
    const std::string size = std::to_string(width) + "×" + std::to_string(height);
    const std::string count = std::to_string(frames);
    // The comma is part of the optional text, so the size closes cleanly without a count:
    // "(160×120, 1 frame)" for one frame, "(160×120)" for 0.
    const std::string english =
        frames > 0 ? ", " + count + (frames == 1 ? " frame" : " frames") : "";
    const std::string chinese = frames > 0 ? "，" + count + " 帧" : "";
    const std::string main = std::to_string(film);
    return {
        "Video track " + number + " (" + size + english + ") left out: the film is track " + main,
        "第 " + number + " 条视频轨（" + size + chinese + "）已略去：正片是第 " + main + " 条"};
}

Message closed_captions_lost() {
    return {"The closed captions carried inside the video are lost: they are not converted",
            "视频画面中内嵌的隐藏字幕已丢失：无法转换"};
}

Message closed_captions_kept() {
    return {"The closed captions carried inside the video are kept as a subtitle track",
            "视频画面中内嵌的隐藏字幕已保留为一条字幕轨"};
}

Message result_name_taken(const std::string& result_name, const std::string& taken_by) {
    return {
        "not converted: another file of this batch, " + taken_by + ", was converted to " +
            result_name + " first",
        "未转换：结果文件名 " + result_name + " 已被本批次的另一个文件（" + taken_by + "）占用"};
}

Message source_damaged_converted(long long pictures, long long of) {
    // A loss is counted only when both numbers are known and differ the right way: 97 of 100 gives
    // "3 of its 100 pictures". With either at 0, or at least as many encoded as stated, the
    // difference would be meaningless, zero or negative, so the general sentence is used.
    if (of > pictures && pictures > 0) {
        const std::string lost = std::to_string(of - pictures);
        const std::string all = std::to_string(of);
        return {"The source is damaged: " + lost + " of its " + all +
                    " pictures could not be read, and the result holds the rest",
                "源文件已损坏：共 " + all + " 帧中有 " + lost + " 帧无法读取，结果包含其余部分"};
    }
    return {"The source is damaged: some of it could not be read, and the result holds the rest",
            "源文件已损坏：部分内容无法读取，结果包含其余部分"};
}

}  // namespace notes
