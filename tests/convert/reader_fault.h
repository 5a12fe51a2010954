#pragma once

#include <stdlib.h>

#include <string>

// The fault of read_fault.cpp, preloaded into the reader alone
// (READER_FAULT) on `source`, for every reader started while this lives:
// "crash", "hang", "reopen", or "wait" until the file `release` exists.
// Needs READ_FAULT_PATH, the library's path.
class ReaderFault {
public:
    ReaderFault(const char* fault, const std::string& source, const std::string& release = {}) {
        ::setenv("LD_PRELOAD", READ_FAULT_PATH, 1);
        ::setenv("READ_FAULT_FILE", source.c_str(), 1);
        ::setenv("READER_FAULT", fault, 1);
        if (!release.empty()) {
            ::setenv("READ_FAULT_RELEASE", release.c_str(), 1);
        }
    }
    ~ReaderFault() {
        for (const char* name :
             {"LD_PRELOAD", "READ_FAULT_FILE", "READER_FAULT", "READ_FAULT_RELEASE"}) {
            ::unsetenv(name);
        }
    }
    ReaderFault(const ReaderFault&) = delete;
    ReaderFault& operator=(const ReaderFault&) = delete;
};
