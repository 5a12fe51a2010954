#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string_view>

namespace {

constexpr std::string_view kProgram = "video-converter";

// The arguments that are files, by the rule QCommandLineParser applies: after
// "--" every argument; before it, those that do not start with '-', and "-"
// itself. Exact only as long as no option takes a value.
std::vector<std::string> positional_arguments(int argc, const char* const* argv) {
    std::vector<std::string> files;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (options_ended || argument == "-" || !argument.starts_with('-')) {
            files.emplace_back(argument);
        }
    }
    return files;
}

// path joined to the working directory, without "." components or doubled
// slashes. ".." stays: resolving it by text could leave a linked folder by
// another way than the file system does.
std::string absolute(const std::string& path, const std::string& working_directory) {
    const std::string joined = path.starts_with('/') ? path : working_directory + '/' + path;
    std::string result;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view component(joined.data() + start, end - start);
        if (!component.empty() && component != ".") {
            result += '/';
            result += component;
        }
        start = end + 1;
    }
    return result.empty() ? "/" : result;
}

// Why path cannot be taken as a file, or empty when it can.
std::string reason_to_leave_out(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return "not a file";
    }
    return {};
}

std::string working_directory(std::string& error) {
    std::string directory(4096, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            error = std::strerror(errno);
            return {};
        }
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts videos to WebM (VP9/Opus) with ffmpeg, each beside its source.\n"
                       "The FILEs named here are chosen when the window opens."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A video to convert."),
                                 QStringLiteral("[FILE...]"));

    // The parser reads the options from text; the files are read from argv
    // below, since text cannot hold every byte of a file name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (!parser.parse(arguments)) {
        err << kProgram << ": " << parser.errorText().toStdString() << '\n'
            << "Try '" << kProgram << " --help' for more information.\n";
        return {{}, 2};
    }
    if (parser.isSet(help)) {
        out << parser.helpText().toStdString();
        return {{}, 0};
    }
    if (parser.isSet(version)) {
        out << kProgram << ' ' << VC_VERSION << '\n';
        return {{}, 0};
    }

    CommandLine result;
    std::set<std::string> taken;
    // Read only once a relative name needs it.
    std::string directory;
    std::string directory_error;
    for (const std::string& path : positional_arguments(argc, argv)) {
        const bool relative = !path.starts_with('/');
        if (relative && directory.empty() && directory_error.empty()) {
            directory = working_directory(directory_error);
        }
        const std::string reason = relative && !directory_error.empty()
                                       ? "working folder unknown (" + directory_error + ")"
                                       : reason_to_leave_out(path);
        if (!reason.empty()) {
            err << kProgram << ": " << reason << ", left out: " << path << '\n';
            continue;
        }
        // A file named twice would be converted once and then skipped; it is
        // chosen once, as in the dialog.
        std::string file = absolute(path, directory);
        if (taken.insert(file).second) {
            result.files.push_back(std::move(file));
        }
    }
    return result;
}

CommandLine read_command_line(int argc, const char* const* argv) {
    return read_command_line(argc, argv, std::cout, std::cerr);
}
