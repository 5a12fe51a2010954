#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/job/transcode_job.h"

// A scratch folder with a bin/ffmpeg and a bin/ffprobe that are the fake (see
// tests/fake_ffmpeg), first on PATH for the duration of one test. Sources go
// into dir(); each one's content is the script the fake follows for it, as
// ffmpeg and, on its "probe " lines, as ffprobe or as the program's reader
// (TestBatch with FAKE_FFMPEG_PATH).
class FakeFfmpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vc-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        std::filesystem::create_directory(scratch_ + "/bin");
        std::filesystem::create_directory(dir());
        std::filesystem::create_symlink(FAKE_FFMPEG_PATH, scratch_ + "/bin/ffmpeg");
        std::filesystem::create_symlink(FAKE_FFMPEG_PATH, scratch_ + "/bin/ffprobe");
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        set_path(scratch_ + "/bin:" + saved_path_);
    }

    void TearDown() override {
        set_path(saved_path_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static void set_path(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }

    const std::string& scratch() const { return scratch_; }
    std::string dir() const { return scratch_ + "/v"; }
    std::string in_dir(const std::string& name) const { return dir() + "/" + name; }

    // Writes a source file whose content is the fake's script; returns its path.
    std::string source(const std::string& name, const std::string& script) const {
        const std::string path = in_dir(name);
        std::ofstream(path, std::ios::binary) << script;
        return path;
    }

private:
    std::string scratch_;
    std::string saved_path_;
};

// What the jobs of one batch share, for tests that run jobs themselves. The
// reader is the program's own unless a test gives the fake, which answers from
// its sources' "probe " lines.
struct TestBatch {
    explicit TestBatch(const std::string& reader_program = READER_PATH,
                       std::chrono::milliseconds ceiling = kProbeCeiling)
        : reader(reader_program, ceiling) {}

    RunningEncoders encoders;
    SourceReader reader;
    ZscaleCheck zscale;
    ColourFallbackNotice notice;

    BatchShared shared() { return {encoders, reader, zscale, notice}; }
};

// Collects what a job prints, one element per write.
class Recorder {
public:
    PrintLine printer() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline bool occupied(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// What the fake's "dump" command wrote: key -> values (argv decoded).
inline std::multimap<std::string, std::string> read_dump(const std::string& path) {
    std::multimap<std::string, std::string> dump;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "arg" || key == "cwd") {
            value = unhex(value);
        }
        dump.emplace(key, value);
    }
    return dump;
}

inline std::vector<std::string> dumped_argv(const std::multimap<std::string, std::string>& dump) {
    std::vector<std::string> argv;
    auto [first, last] = dump.equal_range("arg");
    for (auto it = first; it != last; ++it) {
        argv.push_back(it->second);
    }
    return argv;
}

inline std::string dumped(const std::multimap<std::string, std::string>& dump,
                          const std::string& key) {
    auto found = dump.find(key);
    return found == dump.end() ? "<missing>" : found->second;
}

// The limit of every wait in the engine's tests: it only turns a hang into a
// failure, and what a test waits for comes long before it on any machine,
// however busy, sanitizers included.
inline constexpr std::chrono::seconds kPatience{120};

// Waits for a file that a fake encoder creates; false after kPatience, which
// only a fault can use up.
inline bool wait_for_file(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!occupied(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string identity_of_fd(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        return "closed";
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}
