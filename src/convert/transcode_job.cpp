#include "convert/transcode_job.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <vector>

#include "convert/encoder_command.h"
#include "convert/line_splitter.h"
#include "convert/output_path.h"
#include "convert/progress_time.h"

namespace {

struct ExistingOutput {
    // Something we can reach (a link is followed): the source is skipped.
    bool reachable = false;
    // Anything at all, a dangling link included: never ours to remove.
    bool occupied = false;
};

ExistingOutput examine_output(const std::string& output_path) {
    struct stat status;
    if (::stat(output_path.c_str(), &status) == 0) {
        return {true, true};
    }
    return {false, ::lstat(output_path.c_str(), &status) == 0};
}

// A partial result must not survive a failed run: every later batch would skip
// its source as if it had been converted. Only a regular file can be ffmpeg's
// work, and only if nothing was there before the job looked.
void remove_partial_result(const std::string& output_path, const ExistingOutput& before) {
    if (before.occupied) {
        return;
    }
    struct stat status;
    if (::lstat(output_path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        ::unlink(output_path.c_str());
    }
}

std::string errno_text(const std::error_code& code) {
    return "[Errno " + std::to_string(code.value()) + "] " + code.message();
}

std::string describe(const std::exception& error) {
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&error)) {
        return errno_text(system_error->code());
    }
    return error.what();
}

std::string error_line(const std::string& input_path, const std::string& error_text) {
    return "\n\u26A0\uFE0F Error processing " + input_path + ": " + error_text + "\n";
}

bool exited_with_success(int wait_status) {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

void show_progress(EncoderProcess& encoder, const std::string& input_path, const PrintLine& print) {
    auto on_line = [&](std::string_view line) {
        if (auto time = progress_time(line)) {
            // The carriage return lets the next console output overwrite it.
            print("Processing " + input_path + ": " + *time + "\r");
        }
    };
    LineSplitter splitter;
    std::vector<char> buffer(64 * 1024);
    while (const std::size_t count = encoder.read(buffer)) {
        splitter.feed(std::string_view(buffer.data(), count), on_line);
    }
    splitter.finish(on_line);
}

// Nothing is started once the encoders were stopped, or when the start fails
// (which is reported here).
std::optional<EncoderProcess> start_encoder(const std::vector<std::string>& command,
                                            const std::string& input_path, const PrintLine& print,
                                            RunningEncoders& encoders) {
    try {
        return encoders.start(command);
    } catch (const std::system_error& error) {
        print(error_line(input_path, errno_text(error.code()) + ": '" + command.front() + "'"));
        return std::nullopt;
    }
}

}  // namespace

void run_transcode_job(const std::string& input_path, const PrintLine& print,
                       RunningEncoders& encoders) {
    if (encoders.stopped()) {
        return;
    }
    const std::string output_path = output_path_for(input_path);
    // Checked when the job begins, not when the batch does, so that a job that
    // waited in the pool sees results written meanwhile.
    const ExistingOutput before = examine_output(output_path);
    if (before.reachable) {
        print("Skipped existing: " + output_path + "\n");
        return;
    }

    std::optional<EncoderProcess> encoder =
        start_encoder(encoder_command(input_path, output_path), input_path, print, encoders);
    if (!encoder) {
        return;
    }

    bool completed = false;
    try {
        show_progress(*encoder, input_path, print);
        completed = exited_with_success(encoder->wait());
        if (completed) {
            print("\n\u2705 Completed: " + output_path + "\n");
        } else {
            remove_partial_result(output_path, before);
            print("\n\u274C Failed: " + input_path + "\n");
        }
    } catch (const std::exception& error) {
        // The error line comes last, once nothing of this run is left behind.
        encoder->kill_and_reap();
        if (!completed) {
            remove_partial_result(output_path, before);
        }
        print(error_line(input_path, describe(error)));
    }
}
