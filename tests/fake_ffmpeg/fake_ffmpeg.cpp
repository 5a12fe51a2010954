// A stand-in for ffmpeg, ffprobe and the program's reader in tests: ffprobe
// tells by the name it was started under, the reader by being started with
// no argument. It reads what to do from the input file (the argument after
// "-i"), one command a line, so that every file of a batch can behave
// differently:
//   print TEXT        TEXT and a line feed on standard output
//   error TEXT        TEXT and a line feed on standard error
//   bytes HEX         raw bytes on standard output
//   sleep SECONDS
//   touch FILE        create FILE (empty)
//   wait-for FILE     wait until FILE exists (exit 99 after 240 s, longer than
//                     any test waits for anything)
//   write-output      write a few bytes to the output file (the last argument)
//   append-output TEXT  TEXT and a line feed at the end of the output file: a
//                     script for the reader that measures the result
//   flood MEGABYTES   that much log output, alternately on both streams
//   pid FILE          write our pid into FILE
//   dump FILE         write argv, open fds, signal state, cwd, nice value and
//                     FAKE_FFMPEG_ENV; with FAKE_FFMPEG_NICE_AT_LEAST set, the
//                     nice value once it is that high (within 120 s): the parent
//                     lowers our priority only after we have started
//   kill SIGNAL       send ourselves SIGNAL
//   exit STATUS
// Relative FILEs are taken from the input file's directory. The end of the
// script exits with status 0.
// As ffmpeg it follows the lines without a prefix; as ffprobe, only those that
// start with "probe " (e.g. `probe print {"streams": [...]}`), and a source
// without any fails at once, as one that ffprobe cannot read. Asked for its
// filters (`ffmpeg -hide_banner -filters`), it lists zscale among them, as
// Debian's ffmpeg does, and adds a line to the file FAKE_FFMPEG_FILTERS_LOG
// names, if any. As the reader it answers each question about a file with
// what that file's "probe " lines print, which the tests write as the reader
// answers (src/reader/reader_protocol.h).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string base_directory;

std::string resolve(const std::string& name) {
    return name.starts_with('/') ? name : base_directory + "/" + name;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::exit(97);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string file_identity(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        return "closed";
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::vector<int> open_fds() {
#ifdef __APPLE__
    const char* listing = "/dev/fd";
#else
    const char* listing = "/proc/self/fd";
#endif
    std::vector<int> fds;
    DIR* dir = ::opendir(listing);
    if (dir == nullptr) {
        std::exit(96);
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir)) {
            fds.push_back(std::atoi(entry->d_name));
        }
    }
    ::closedir(dir);
    return fds;
}

int settled_nice() {
    const char* at_least = std::getenv("FAKE_FFMPEG_NICE_AT_LEAST");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int nice = ::getpriority(PRIO_PROCESS, 0);
    while (at_least != nullptr && nice < std::atoi(at_least) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        nice = ::getpriority(PRIO_PROCESS, 0);
    }
    return nice;
}

void dump(const std::string& file, int argc, char** argv) {
    std::ostringstream out;
    out << "argc " << argc << "\n";
    for (int i = 0; i < argc; ++i) {
        out << "arg " << hex(argv[i]) << "\n";
    }
    out << "fds";
    for (int fd : open_fds()) {
        out << " " << fd;
    }
    out << "\n";
    for (int fd = 0; fd < 3; ++fd) {
        out << "fd" << fd << " " << file_identity(fd) << "\n";
    }
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    out << "ignored";
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            out << " " << sig;
        }
    }
    out << "\nblocked";
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&blocked, sig) == 1) {
            out << " " << sig;
        }
    }
    char cwd[4096];
    out << "\ncwd " << hex(::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    out << "nice " << settled_nice() << "\n";
    const char* env = std::getenv("FAKE_FFMPEG_ENV");
    out << "env " << (env ? env : "-") << "\n";
    std::ofstream(resolve(file)) << out.str();
}

void flood(long megabytes) {
    std::string block;
    while (block.size() < 64 * 1024) {
        block += "frame=  100 fps= 25 q=-0.0 size=N/A time=00:00:04.00 bitrate=N/A speed=1x\n";
    }
    const long long total = megabytes * 1024LL * 1024LL;
    for (long long written = 0; written < total; written += static_cast<long long>(block.size())) {
        write_all(written / static_cast<long long>(block.size()) % 2 ? 2 : 1, block);
    }
}

constexpr const char* filter_list =
    "Filters:\n"
    "  T.. = Timeline support\n"
    " ... scale             V->V       Scale the input video size and/or convert the image "
    "format.\n"
    " .S. zscale            V->V       Apply resizing, colorspace and bit depth conversion.\n";

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows one role's script; returns its exit status. What "print" prints
// goes into `printed` where it is given, else to standard output.
int run_script(std::istream& script, int argc, char** argv, std::string* printed) {
    std::string line;
    while (std::getline(script, line)) {
        const std::size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (command == "print") {
            if (printed != nullptr) {
                *printed += argument + "\n";
            } else {
                write_all(1, argument + "\n");
            }
        } else if (command == "error") {
            write_all(2, argument + "\n");
        } else if (command == "bytes") {
            write_all(1, unhex(argument));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argument)));
        } else if (command == "touch") {
            std::ofstream(resolve(argument)).flush();
        } else if (command == "wait-for") {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
            while (::access(resolve(argument).c_str(), F_OK) != 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return 99;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (command == "write-output") {
            std::ofstream(argv[argc - 1], std::ios::binary) << "not really a webm\n";
        } else if (command == "append-output") {
            std::ofstream(argv[argc - 1], std::ios::binary | std::ios::app) << argument << "\n";
        } else if (command == "flood") {
            flood(std::stol(argument));
        } else if (command == "pid") {
            std::ofstream(resolve(argument)) << ::getpid() << "\n";
        } else if (command == "dump") {
            dump(argument, argc, argv);
        } else if (command == "kill") {
            ::kill(::getpid(), std::stoi(argument));
            std::this_thread::sleep_for(std::chrono::seconds(60));
        } else if (command == "exit") {
            return std::stoi(argument);
        }
    }
    return 0;
}

// The input's lines for one role, its prefix taken off; false when it has
// none. Read whole and closed at once, so that "dump" sees only inherited
// files.
bool role_lines(const std::string& input, bool as_probe, std::stringstream& script) {
    const std::size_t slash = input.rfind('/');
    base_directory = slash == std::string::npos ? "." : input.substr(0, slash);
    std::stringstream whole;
    whole << std::ifstream(input).rdbuf();
    const std::string probe_prefix = "probe ";
    bool any = false;
    for (std::string line; std::getline(whole, line);) {
        if (line.starts_with(probe_prefix) == as_probe) {
            script << (as_probe ? line.substr(probe_prefix.size()) : line) << "\n";
            any = true;
        }
    }
    return any;
}

bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::read(fd, into, size);
        if (count <= 0) {
            return false;
        }
        into += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

std::string framed(char kind, const std::string& body) {
    std::string frame(1, kind);
    for (int at = 0; at < 4; ++at) {
        frame += static_cast<char>((body.size() >> (8 * at)) & 0xFFU);
    }
    return frame + body;
}

// The program's reader, for every question asked of it (the question and
// its arguments are not looked at): the file's "probe " lines, what they
// print the answer, a file without any or that exits non-zero unreadable.
int serve_as_reader(int argc, char** argv) {
    for (;;) {
        unsigned char length[4];
        if (!read_exactly(0, reinterpret_cast<char*>(length), sizeof length)) {
            return 0;
        }
        std::string body(length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24, '\0');
        if (!read_exactly(0, body.data(), body.size())) {
            return 0;
        }
        const std::size_t verb_end = body.find('\0');
        const std::size_t path_end = body.find('\0', verb_end + 1);
        const std::string input = body.substr(verb_end + 1, path_end - verb_end - 1);
        std::stringstream script;
        std::string printed;
        const bool answered =
            role_lines(input, true, script) && run_script(script, argc, argv, &printed) == 0;
        write_all(1, framed(answered ? 'A' : 'U', answered ? printed : "unreadable"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The program starts its reader with no argument at all, and ffmpeg and
    // ffprobe always with some.
    if (argc == 1) {
        return serve_as_reader(argc, argv);
    }
    const bool as_ffprobe = base_name(args[0]) == "ffprobe";
    auto flag = std::find(args.begin() + 1, args.end(), "-i");
    if (flag == args.end() || flag + 1 == args.end()) {
        if (!as_ffprobe && std::find(args.begin(), args.end(), "-filters") != args.end()) {
            if (const char* log = std::getenv("FAKE_FFMPEG_FILTERS_LOG")) {
                std::ofstream(log, std::ios::app) << "asked\n";
            }
            write_all(1, filter_list);
            return 0;
        }
        return 98;
    }
    std::stringstream script;
    if (!role_lines(*(flag + 1), as_ffprobe, script) && as_ffprobe) {
        return 1;
    }
    return run_script(script, argc, argv, nullptr);
}
