/*
 * Puts the source question to a reader and turns the outcome into a probe: an answer is parsed,
 * silence or a crash becomes a probe that carries only that mark, and other endings give nothing.
 */
#include "convert/probe/source_probe.h"

#include "convert/probe/probe_json.h"
#include "reader/reader_protocol.h"

std::optional<SourceProbe> unanswered_probe(const SourceReader::Answer& answer,
                                            const SourceReader& reader) {
    SourceProbe probe;
    switch (answer.ending) {
        case SourceReader::Answer::Ending::unanswered:
            // Converts to fractional seconds, so a ceiling of 2500 ms is recorded as 2.5.
            probe.unanswered_after = std::chrono::duration<double>(reader.ceiling()).count();
            return probe;
        case SourceReader::Answer::Ending::crashed:
            probe.reader_crashed = true;
            return probe;
        // Stopped, unavailable and unreadable end here; probe_source handles answered before it
        // calls this.
        default:
            return std::nullopt;
    }
}

std::optional<SourceProbe> probe_source(const std::string& input_path, SourceReader& reader,
                                        RunningEncoders& encoders) {
    const SourceReader::Answer answer =
        reader.ask({reader_protocol::Question::source_facts, input_path, {}, {}}, &encoders);
    if (answer.ending == SourceReader::Answer::Ending::answered) {
        return parse_source_probe(answer.text);
    }
    return unanswered_probe(answer, reader);
}

std::optional<SourceProbe> probe_source(const std::string& input_path, RunningEncoders& encoders,
                                        std::chrono::milliseconds ceiling) {
    // Lives for this one call, so no waiting reader is left for a later question.
    SourceReader reader(reader_program(), ceiling);
    return probe_source(input_path, reader, encoders);
}
