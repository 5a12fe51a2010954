#pragma once

#include <cstring>
#include <string>
#include <string_view>

// Cuts a byte stream, arriving in pieces of any size, into lines ended by LF,
// CR or CR LF. ffmpeg rewrites its status line with bare CRs, and a CR LF may
// be cut between two reads; the LF after such a CR must not make an empty line.
class LineSplitter {
public:
    // Calls on_line(std::string_view) for every line completed by `bytes`,
    // without its line end.
    template <class OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        if (after_cr_ && !bytes.empty()) {
            after_cr_ = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
            }
        }
        for (;;) {
            const std::size_t end = line_end(bytes);
            if (end == std::string_view::npos) {
                pending_.append(bytes);
                return;
            }
            std::string_view line = bytes.substr(0, end);
            if (!pending_.empty()) {
                pending_.append(line);
                on_line(std::string_view(pending_));
                pending_.clear();
            } else {
                on_line(line);
            }
            std::size_t next = end + 1;
            if (bytes[end] == '\r') {
                if (next == bytes.size()) {
                    after_cr_ = true;
                } else if (bytes[next] == '\n') {
                    ++next;
                }
            }
            bytes.remove_prefix(next);
        }
    }

    // The stream has ended: a last line without a line end still counts.
    template <class OnLine>
    void finish(OnLine&& on_line) {
        if (!pending_.empty()) {
            on_line(std::string_view(pending_));
            pending_.clear();
        }
        after_cr_ = false;
    }

private:
    // memchr rather than a loop over the bytes: the encoder's output can run to
    // hundreds of megabytes, and sanitizer builds check every byte a loop reads.
    static std::size_t line_end(std::string_view bytes) {
        const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t lf_at =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data())
               : bytes.size();
        const void* cr = std::memchr(bytes.data(), '\r', lf_at);
        if (cr != nullptr) {
            return static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        }
        return lf ? lf_at : std::string_view::npos;
    }

    std::string pending_;
    bool after_cr_ = false;
};
