/*
 * Asks the reader for a finished file's facts and reduces the answer to its duration, giving
 * nothing when a step fails.
 */
#include "convert/probe/result_length.h"

#include "convert/probe/reader_answers.h"
#include "reader/reader_protocol.h"

std::optional<double> result_length(const std::string& result_path, SourceReader& reader) {
    const SourceReader::Answer answer =
        reader.ask({reader_protocol::Question::result_facts, result_path, {}, {}}, nullptr);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        return std::nullopt;
    }
    return parse_result_length(answer.text);
}

std::optional<double> parse_result_length(std::string_view json) {
    const std::optional<reader_protocol::ResultFacts> facts = decode_result_facts(json);
    // Folds two absences into one: an unreadable answer, and a readable one without a duration.
    return facts ? facts->duration : std::nullopt;
}
