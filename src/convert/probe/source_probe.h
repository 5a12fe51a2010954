#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "convert/probe/source_probe_result.h"
#include "convert/probe/source_reader.h"
#include "convert/process/running_encoders.h"

// Asks the reader what the encoder plan needs: every stream with its type,
// codec, disposition, language and audio layout; the video's colour fields,
// size, pixel format and field order; the side data and interlacing flags of
// its first frame where the stream leaves them open; the container's
// duration; what each stream and the container state of their start and
// length, and what the container's index counts of each stream's packets.
// Also each stream's codec tag and sample rate, and each programme's name
// and streams. Nothing when the reader cannot read the file or lists no
// stream, or once `encoders` is stopped: the source then keeps the default
// vector. A reader that stays silent past its ceiling, or dies on the file,
// leaves a probe that says so (SourceProbe::unanswered_after, ::reader_crashed).
std::optional<SourceProbe> probe_source(const std::string& input_path, SourceReader& reader,
                                        RunningEncoders& encoders);

// As above, with a reader of its own for this one question.
std::optional<SourceProbe> probe_source(const std::string& input_path, RunningEncoders& encoders,
                                        std::chrono::milliseconds ceiling = kProbeCeiling);

// What a probe is when the reader got no answer: the source cannot be read
// now, and nothing else is known. Nothing for any other answer.
std::optional<SourceProbe> unanswered_probe(const SourceReader::Answer& answer,
                                            const SourceReader& reader);
