#pragma once

#include <functional>

#include "opened_file.h"
#include "reader_protocol.h"

// Reads packets from the start until the request is met (every stream of
// `packets_of` has shown one, every text stream of `cues_of` enough cues to
// tell their encoding; or, for Question::cues, the file's end) or the file
// ends, and answers how many packets each named stream showed (at least
// one, or none at all) and the payloads of the cues read, each text stream
// marked with whether its cues were read to its end. `still_reading` is
// called now and then while packets keep coming, so that the program can
// tell a long read from a hung one.
reader_protocol::Survey survey_packets(OpenedFile& file, const reader_protocol::Request& request,
                                       const std::function<void()>& still_reading);
