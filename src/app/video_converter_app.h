#pragma once

#include <string>
#include <thread>
#include <vector>

#include "convert/progress_queue.h"
#include "convert/running_encoders.h"

// Forward declarations only: the engine in src/convert includes this header and
// must stay free of widget code.
class QWidget;
class QLabel;
class QPushButton;
class QProgressBar;

// The program: the window's controls, the selection and the batch state, with
// the GUI handlers (src/app) and the conversion operations (src/convert).
class VideoConverterApp {
public:
    explicit VideoConverterApp(QWidget* root);
    ~VideoConverterApp();
    VideoConverterApp(const VideoConverterApp&) = delete;
    VideoConverterApp& operator=(const VideoConverterApp&) = delete;

    // GUI thread.
    void select_files();
    void start_conversion();
    void update_progress();

    // Batch thread and worker threads.
    void run_conversion();
    void convert_to_webm(const std::string& input_path);

    // Any thread: no further encoder starts, running ones are sent SIGTERM.
    void stop_conversion();

    QWidget* root;
    QLabel* label = nullptr;
    QPushButton* select_button = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* convert_button = nullptr;
    // Paths as the file system spells them (bytes), in the dialog's order.
    std::vector<std::string> video_files;
    ProgressQueue progress_queue;
    std::thread conversion_thread;
    RunningEncoders running_encoders;
};
