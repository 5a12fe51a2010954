/*
 * Runs a program to its end and sorts what happened into succeeded, failed or unanswered. The
 * three public functions share run() and differ in two things they hand it: how the process is
 * started, and the deadline, if there is one. run() collects the output until the pipe ends and
 * only then asks for the exit status; text is handed back on success alone.
 */
#include "convert/process/process_output.h"

#include <sys/wait.h>

#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// `start` gives the started process, or none where it was not started.
template <class Start>
HelperOutput run(const std::vector<std::string>& argv, Start start,
                 std::optional<Clock::time_point> deadline) {
    try {
        std::optional<EncoderProcess> process = start(argv);
        if (!process) {
            return {};
        }
        std::string output;
        std::vector<char> buffer(16 * 1024);
        for (;;) {
            // The deadline is one point in time for all the reads together, so a helper that keeps
            // printing a little cannot extend it. What it printed so far is dropped.
            if (deadline && !process->readable_by(*deadline)) {
                process->kill_and_reap();
                return {HelperOutput::Ending::unanswered, {}};
            }
            const std::size_t count = process->read(buffer);
            if (count == 0) {
                break;
            }
            output.append(buffer.data(), count);
        }
        const int status = process->wait();
        // A helper ended by a signal, as by a stop, has no exit status and counts as failed, even
        // if it printed everything.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return {};
        }
        return {HelperOutput::Ending::succeeded, std::move(output)};
    } catch (const std::system_error&) {
        // The process, if any, was killed and reaped on the way out.
        return {};
    }
}

auto through(RunningEncoders& encoders) {
    return [&encoders](const std::vector<std::string>& command) { return encoders.start(command); };
}

}  // namespace

std::optional<std::string> process_output(const std::vector<std::string>& argv,
                                          RunningEncoders& encoders) {
    HelperOutput output = run(argv, through(encoders), std::nullopt);
    // Without a deadline the ending is never unanswered, so this means failed.
    if (output.ending != HelperOutput::Ending::succeeded) {
        return std::nullopt;
    }
    return std::move(output.text);
}

HelperOutput process_output_within(const std::vector<std::string>& argv, RunningEncoders& encoders,
                                   std::chrono::milliseconds ceiling) {
    // The time is taken before the start, which therefore counts towards `ceiling`.
    return run(argv, through(encoders), Clock::now() + ceiling);
}

HelperOutput process_output_unstoppable(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds ceiling) {
    return run(
        argv,
        [](const std::vector<std::string>& command) -> std::optional<EncoderProcess> {
            return EncoderProcess::start(command);
        },
        Clock::now() + ceiling);
}
