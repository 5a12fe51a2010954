#include "convert/job/encoder_run.h"

#include <sys/wait.h>

#include "convert/io/line_splitter.h"
#include "convert/io/output_tail.h"

bool EncoderRun::exited_with_success() const {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string EncoderRun::describe_exit() const {
    if (WIFSIGNALED(wait_status)) {
        return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(wait_status));
    }
    return "ffmpeg exited with status " + std::to_string(WEXITSTATUS(wait_status));
}

bool is_progress_line(std::string_view line) {
    if (line.starts_with("frame=") || line.starts_with("size=")) {
        return true;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    const std::string_view key = line.substr(0, equals);
    const bool key_is_a_word =
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
    return key_is_a_word && line.find(' ', equals) == std::string_view::npos;
}

EncoderRun run_to_end(EncoderProcess& encoder,
                      const std::function<void(std::string_view line)>& on_line) {
    OutputTail tail;
    auto take = [&](std::string_view line) {
        on_line(line);
        if (!line.empty() && !is_progress_line(line)) {
            tail.add(line);
        }
    };
    LineSplitter splitter;
    std::vector<char> buffer(64 * 1024);
    while (const std::size_t count = encoder.read(buffer)) {
        splitter.feed(std::string_view(buffer.data(), count), take);
    }
    splitter.finish(take);
    EncoderRun run;
    run.wait_status = encoder.wait();
    run.tail = tail.lines();
    return run;
}
