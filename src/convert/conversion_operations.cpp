// The engine's operations of VideoConverterApp. They use only the selection,
// the progress queue and the running encoders, never a control.
#include "app/video_converter_app.h"

void VideoConverterApp::run_conversion() {
    // Placeholder until the worker pool lands.
    for (std::size_t i = 0; i < video_files.size(); ++i) {
        convert_to_webm(video_files[i]);
        progress_queue.put(ProgressEvent::finished_count(i + 1));
    }
    progress_queue.put(ProgressEvent::end_of_batch());
}

void VideoConverterApp::convert_to_webm(const std::string& input_path) { (void)input_path; }

void VideoConverterApp::stop_conversion() { running_encoders.stop_all(); }
