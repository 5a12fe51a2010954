#pragma once

#include "convert/text/message.h"

// What a person should know about a result that is not what they might
// expect: tracks left out or changed.
namespace notes {

Message picture_subtitles_left_out(int tracks);
Message unknown_subtitles_left_out(int tracks);
// `track` counts the source's audio tracks from 1.
Message audio_mixed_down(int track, int channels);
// A .webm source maps to its own path, so it is always skipped.
Message already_webm();

}  // namespace notes
