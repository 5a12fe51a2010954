#include "convert/process/process_output.h"

#include <sys/wait.h>

#include <system_error>

std::optional<std::string> process_output(const std::vector<std::string>& argv,
                                          RunningEncoders& encoders) {
    try {
        std::optional<EncoderProcess> process = encoders.start(argv);
        if (!process) {
            return std::nullopt;
        }
        std::string output;
        std::vector<char> buffer(16 * 1024);
        while (const std::size_t count = process->read(buffer)) {
            output.append(buffer.data(), count);
        }
        const int status = process->wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::nullopt;
        }
        return output;
    } catch (const std::system_error&) {
        // The process, if any, was killed and reaped on the way out.
        return std::nullopt;
    }
}
