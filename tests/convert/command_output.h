#pragma once

#include <cstdio>
#include <string>

// What a shell command prints on standard output (ffprobe's answers, say);
// empty when it cannot be run.
inline std::string command_output(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}
