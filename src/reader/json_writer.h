#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds the reader's answers as JSON, one field a call. Text from a file
// (a tag, a name) may be any bytes: what is not UTF-8 becomes U+FFFD, so
// that the answer always parses.
class JsonWriter {
public:
    void begin_object(std::string_view key = {});
    void end_object();
    void begin_array(std::string_view key);
    void end_array();

    void text(std::string_view key, std::string_view value);
    void number(std::string_view key, std::int64_t value);
    // As ffprobe prints seconds: a string with six decimals.
    void seconds(std::string_view key, double value);
    void rational(std::string_view key, int numerator, int denominator);

    const std::string& json() const { return out_; }

private:
    void key(std::string_view name);
    void quoted(std::string_view value);

    std::string out_;
    bool first_ = true;
};
