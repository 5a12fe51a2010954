#pragma once

#include <string>
#include <vector>

#include "convert/text/message.h"

// The console's rendering of each message, for comparing with expected texts.
inline std::vector<std::string> english_texts(const std::vector<Message>& messages) {
    std::vector<std::string> texts;
    for (const Message& message : messages) {
        texts.push_back(message.english);
    }
    return texts;
}
