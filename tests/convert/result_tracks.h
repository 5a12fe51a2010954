#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

// How much a result's video line says: its size, or also its pixel format
// and VP9 profile.
enum class VideoDetail { size, format };

// One line per stream of a result, read back by ffprobe: "video 160x90" (or
// "video 160x90 yuv420p Profile 0"), "audio 6 5.1 eng", "subtitle webvtt ger";
// alpha and language where tagged.
inline std::vector<std::string> result_tracks(const std::string& path,
                                              VideoDetail detail = VideoDetail::size) {
    std::istringstream lines(command_output(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt,"
        "profile,channels,channel_layout:stream_tags=language,alpha_mode -of compact=p=0 '" +
        path + "'"));
    std::vector<std::string> found;
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> field;
        std::istringstream pairs(line);
        std::string pair;
        while (std::getline(pairs, pair, '|')) {
            const std::size_t equals = pair.find('=');
            field[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
        std::string text = field["codec_type"];
        if (text == "video") {
            text += " " + field["width"] + "x" + field["height"];
            if (detail == VideoDetail::format) {
                text += " " + field["pix_fmt"] + " " + field["profile"];
            }
        } else if (text == "audio") {
            text += " " + field["channels"] + " " + field["channel_layout"];
        } else {
            text += " " + field["codec_name"];
        }
        if (field["tag:alpha_mode"] == "1") {
            text += " alpha";
        }
        if (!field["tag:language"].empty() && field["tag:language"] != "und") {
            text += " " + field["tag:language"];
        }
        found.push_back(text);
    }
    return found;
}

// The text of each cue of a result's subtitle track (0 for the first), as
// ffmpeg decodes it to WebVTT: lines of one cue joined by "\n".
inline std::vector<std::string> webvtt_cues(const std::string& path, int track) {
    std::istringstream lines(command_output("ffmpeg -nostdin -v error -i '" + path + "' -map 0:s:" +
                                            std::to_string(track) + " -f webvtt -"));
    std::vector<std::string> cues;
    std::string line;
    bool in_cue = false;
    while (std::getline(lines, line)) {
        if (line.find("-->") != std::string::npos) {
            cues.emplace_back();
            in_cue = true;
        } else if (line.empty()) {
            in_cue = false;
        } else if (in_cue) {
            cues.back() += (cues.back().empty() ? "" : "\n") + line;
        }
    }
    return cues;
}
