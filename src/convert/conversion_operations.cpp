// The engine's operations of VideoConverterApp. They use only the selection,
// the progress queue and the running encoders, never a control.
#include "app/video_converter_app.h"
#include "convert/batch_runner.h"
#include "convert/console.h"
#include "convert/pool_size.h"
#include "convert/transcode_job.h"

void VideoConverterApp::run_conversion() {
    // Read once: the batch works on the selection as it was when it started.
    const std::vector<std::string> input_paths = video_files;
    BatchOutcomes outcomes;
    run_batch(
        input_paths, pool_size(logical_processors()),
        [this](const std::string& input_path) { return convert_to_webm(input_path); },
        progress_queue, outcomes);
}

JobOutcome VideoConverterApp::convert_to_webm(const std::string& input_path) {
    return run_transcode_job(
        input_path, [](std::string_view line) { Console::standard_output().write_line(line); },
        running_encoders);
}
