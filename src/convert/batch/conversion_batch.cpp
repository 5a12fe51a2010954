#include "convert/batch/conversion_batch.h"

#include "convert/io/console.h"
#include "convert/job/transcode_job.h"

ConversionBatch::ConversionBatch(std::vector<std::string> sources, std::size_t pool_size,
                                 ProgressQueue& progress, Runner runner)
    : sources_(std::move(sources))
    , pool_size_(pool_size)
    , progress_(progress)
    , runner_(std::move(runner)) {}

void ConversionBatch::run(const ConversionJob& convert) {
    runner_(sources_, pool_size_, convert, progress_, outcomes_);
}

JobOutcome ConversionBatch::convert(const std::string& input_path) {
    return run_transcode_job(
        input_path, [](std::string_view line) { Console::standard_output().write_line(line); },
        BatchShared{encoders_, zscale_, notice_});
}

void ConversionBatch::stop() {
    encoders_.stop_all();
}

void ConversionBatch::kill() {
    encoders_.kill_all();
}
