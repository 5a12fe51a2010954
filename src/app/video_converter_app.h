#pragma once

#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/progress_caption.h"
#include "app/taskbar_progress.h"
#include "convert/batch/conversion_batch.h"
#include "convert/batch/progress_queue.h"
#include "convert/job/job_outcome.h"

class QWidget;
class QLabel;
class QPushButton;
class QProgressBar;
class QThread;
class QTimer;
class DropTarget;
class SleepInhibitor;

// The program's window: its controls, the selection, and the batch it runs.
// The conversion itself is the engine's (ConversionBatch); this class starts
// it, shows its progress and tells how it ended.
//
// Its states: idle (nothing chosen: only the select button works), chosen
// (files chosen: both buttons work) and running (neither works; the selection
// cannot change until the batch has ended and its box has been closed; the
// caption and the taskbar entry show how far the batch is).
class VideoConverterApp {
public:
    enum class State { idle, chosen, running };

    // Builds the window's controls on root. The application-wide palette is set
    // here, so no other control may exist yet. `runner` is what each batch
    // runs its sources with: the engine's batch runner, or a test's script.
    explicit VideoConverterApp(QWidget* root, ConversionBatch::Runner runner = run_batch);
    // Waits for a batch that is still running: its thread uses this object.
    ~VideoConverterApp();
    VideoConverterApp(const VideoConverterApp&) = delete;
    VideoConverterApp& operator=(const VideoConverterApp&) = delete;

    // GUI thread: the select and start buttons' actions, and the poll.
    void select_files();
    void start_conversion();
    void update_progress();

    // GUI thread. Makes `files` the selection, as a choice in the dialog does
    // (paths as the file system spells them). Returns false, changing nothing,
    // while a batch runs or when `files` is empty.
    bool choose_files(std::vector<std::string> files);
    State state() const { return state_; }
    const std::vector<std::string>& selection() const { return video_files; }

    // GUI thread, for the entry point. stop_conversion(): no further encoder
    // starts, running ones are asked to stop (SIGTERM); kill_conversion(): the
    // same with SIGKILL. Both do nothing between batches.
    void stop_conversion();
    void kill_conversion();
    bool batch_running() const { return batch_running_; }
    // Once the event loop has returned: stops polling and, still serving
    // events so that quit signals are handled, waits until a running batch has
    // ended (every job run, the end-of-batch marker posted).
    void wait_for_running_batch();

    // The batch thread's body, and each worker's job.
    void run_conversion();
    JobOutcome convert_to_webm(const std::string& input_path);

private:
    void show_batch_progress();
    void end_batch();

    QWidget* root;
    QLabel* label = nullptr;
    QPushButton* select_button = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* convert_button = nullptr;
    // Paths as the file system spells them (bytes), in the order chosen.
    std::vector<std::string> video_files;
    ProgressQueue progress_queue;
    // The latest batch and the thread that runs it; empty until the first
    // start, replaced at the next. The batch outlives its thread: the window
    // reads its outcomes after the thread has posted the end marker.
    std::unique_ptr<ConversionBatch> batch_;
    std::unique_ptr<QThread> conversion_thread;
    const ConversionBatch::Runner runner_;
    // Held from the start action to the end of the batch.
    std::unique_ptr<SleepInhibitor> keep_awake_;
    // Files dropped on the window become the selection, as a dialog choice.
    DropTarget* drop_target_ = nullptr;
    // The one pending poll; a single-shot timer, so a second schedule can only
    // restart it, never add a second poll.
    QTimer* poll_timer_ = nullptr;
    // The running batch's caption and taskbar progress, timed from its start.
    std::unique_ptr<ProgressCaption> caption_;
    QElapsedTimer batch_clock_;
    TaskbarProgress taskbar_;
    State state_ = State::idle;
    // From the start action until the batch thread has finished.
    bool batch_running_ = false;
};
