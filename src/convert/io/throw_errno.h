#pragma once

#include <system_error>

// Failing system calls are reported as std::system_error carrying their errno in
// the generic category, so that callers can print "[Errno N] message".
[[noreturn]] inline void throw_errno(int error, const char* call) {
    throw std::system_error(error, std::generic_category(), call);
}

// For the calls (posix_spawn and its helpers) that return the error number
// instead of setting errno.
inline void throw_if_error(int error, const char* call) {
    if (error != 0) {
        throw_errno(error, call);
    }
}
