#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reader/reader_protocol.h"

// The engine's side of the reader's bytes (reader_protocol.h): questions
// written, answers read, under the protocol's keys. An answer that is not
// what its question asks for (not JSON, another question's answer, a field
// of the wrong kind) reads as nothing.

// The question's bytes, without the length that frames them.
std::string encode_request(const reader_protocol::Request& request);

// Nothing also where no stream is listed.
std::optional<reader_protocol::SourceFacts> decode_source_facts(std::string_view bytes);
// Nothing also where no stream states its packets.
std::optional<reader_protocol::Survey> decode_survey(std::string_view bytes);
std::optional<reader_protocol::ResultFacts> decode_result_facts(std::string_view bytes);
