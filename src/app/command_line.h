#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// What the command line `video-converter [OPTION]... [FILE]...` asks for.
struct CommandLine {
    // The files to start with, made absolute, in the order given, each once;
    // empty when none was named.
    std::vector<std::string> files;
    // Set when the program must end at once with this status: after --help or
    // --version (0) or a command-line error (2).
    std::optional<int> exit_status;
};

// Reads argv. Call it after QApplication has been constructed: that removes
// Qt's own options (-platform, -style, ...) from argc/argv, which would
// otherwise be refused here as unknown.
//
// Each FILE that is not a regular file (missing, a folder, unreadable) is
// named on err and left out. Help and version go to out, errors to err. The
// files are taken from argv as bytes, so names that are not valid UTF-8 keep
// their spelling.
CommandLine read_command_line(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err);

// The same, writing to standard output and standard error.
CommandLine read_command_line(int argc, const char* const* argv);
