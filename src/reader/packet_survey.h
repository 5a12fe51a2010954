#pragma once

#include <functional>
#include <string>
#include <vector>

#include "opened_file.h"

// What is asked of a source's packets: which streams must show one, and
// which text streams' cues are wanted, by stream index.
struct SurveyRequest {
    std::vector<int> packets;
    std::vector<int> cues;
    // Every cue to the end, rather than the first few.
    bool whole = false;
};

// Parses the request's arguments ("packet:N", "cues:N"); false for any other.
bool parse_survey_request(const std::vector<std::string>& arguments, SurveyRequest& request);

// Reads packets from the start until the request is met or the file ends,
// and answers, ffprobe's way, how many packets each named stream showed
// (at least one, or none at all) and the payloads of the cues read, each
// text stream marked with whether its cues were read to its end.
// `still_reading` is called now and then while packets keep coming, so that
// the program can tell a long read from a hung one.
std::string survey_packets(OpenedFile& file, const SurveyRequest& request,
                           const std::function<void()>& still_reading);
