#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/job_outcome.h"
#include "convert/progress_queue.h"
#include "convert/running_encoders.h"

// Forward declarations only: the engine in src/convert includes this header and
// must stay free of widget code.
class QWidget;
class QLabel;
class QPushButton;
class QProgressBar;
class QThread;
class QTimer;

// The program: the window's controls, the selection and the batch state, with
// the GUI handlers (src/app) and the conversion operations (src/convert).
class VideoConverterApp {
public:
    // Builds the window's controls on root. The application-wide palette is set
    // here, so no other control may exist yet.
    explicit VideoConverterApp(QWidget* root);
    // Waits for a batch that is still running: its thread uses this object.
    ~VideoConverterApp();
    VideoConverterApp(const VideoConverterApp&) = delete;
    VideoConverterApp& operator=(const VideoConverterApp&) = delete;

    // GUI thread.
    void select_files();
    void start_conversion();
    void update_progress();
    // For the entry point once its event loop has returned: stops polling and,
    // still serving events so that quit signals are handled, waits until a
    // running batch has ended (every job run, the end-of-batch marker posted).
    void wait_for_running_batch();
    bool batch_running() const { return batch_running_; }

    // Batch thread and worker threads.
    void run_conversion();
    JobOutcome convert_to_webm(const std::string& input_path);

    QWidget* root;
    QLabel* label = nullptr;
    QPushButton* select_button = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* convert_button = nullptr;
    // Paths as the file system spells them (bytes), in the dialog's order.
    std::vector<std::string> video_files;
    ProgressQueue progress_queue;
    // The latest batch thread; empty until the first start.
    std::unique_ptr<QThread> conversion_thread;
    RunningEncoders running_encoders;

private:
    // The one pending poll; a single-shot timer, so a second schedule can only
    // restart it, never add a second poll.
    QTimer* poll_timer_ = nullptr;
    // From the start action until the batch thread has finished (GUI thread).
    bool batch_running_ = false;
};
