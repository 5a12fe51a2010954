#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reader_protocol.h"

// The reader's side of the protocol's bytes (reader_protocol.h): questions
// read, answers written, as JSON under the protocol's keys. Text from a file
// (a tag, a name) may be any bytes: what is not UTF-8 becomes U+FFFD, so
// that an answer always parses; a cue's payload travels as base64, byte for
// byte.

// Nothing for bytes that are not a question of ours.
std::optional<reader_protocol::Request> decode_request(std::string_view bytes);

std::string encode_answer(const reader_protocol::SourceFacts& facts);
std::string encode_answer(const reader_protocol::Survey& survey);
std::string encode_answer(const reader_protocol::ResultFacts& facts);
