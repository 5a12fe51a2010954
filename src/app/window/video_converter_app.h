#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/batch_life.h"
#include "app/batch/progress_caption.h"
#include "app/batch/work_clock.h"
#include "app/desktop/desktop_notifications.h"
#include "app/desktop/taskbar_progress.h"
#include "convert/batch/conversion_batch.h"
#include "convert/batch/progress_queue.h"
#include "convert/job/job_outcome.h"

class QWidget;
class QLabel;
class QMessageBox;
class QPushButton;
class QProgressBar;
class QThread;
class QToolButton;
class QPoint;
class QTreeView;
class FileStates;
class QTimer;
class BatchStop;
class DropTarget;
class EarlyKeyGuard;
class SleepInhibitor;

// The program's window: its controls, the selection, and the batch it runs.
// The conversion itself is the engine's (ConversionBatch); this class starts
// it, shows its progress and tells how it ended.
//
// What happens to the batch, and when, is BatchLife's to decide: every event
// (a button, a key, a poll, the question's answer, the end, the window's
// closing, a quit signal, a notice's action) goes to it, and this class only
// carries out the actions it returns. Its controls show the state; they do not
// keep it.
class VideoConverterApp {
public:
    using State = BatchLife::State;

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

    // GUI thread. Adds `files` to the selection, as a choice in the dialog
    // does (paths as the file system spells them), leaving out those chosen
    // already; while a batch runs, to the batch's end. Returns false,
    // changing nothing, while the batch is being stopped or over, or when
    // nothing new is offered.
    bool choose_files(std::vector<std::string> files);
    // GUI thread. Takes the list's `rows` out, as Delete on them does: of the
    // selection before the start; while a batch runs, those whose files are
    // still waiting. Returns how many left.
    std::size_t remove_rows(std::vector<int> rows);
    State state() const { return life_.state(); }
    const std::vector<std::string>& selection() const { return video_files; }

    // GUI thread: a request to stop the running batch from outside the
    // window, a quit signal. The first starts no further encoder and asks the
    // running ones to stop (SIGTERM), killing any still running after the
    // grace period (SIGKILL); a further request kills them at once (see
    // BatchStop). Does nothing between batches.
    void stop_batch();
    bool batch_running() const { return life_.batch_running(); }
    // Once the event loop has returned: stops polling and, still serving
    // events so that quit signals are handled, waits until a running batch has
    // ended (every job run, the end-of-batch marker posted).
    void wait_for_running_batch();

    // The batch thread's body, and each worker's job.
    void run_conversion();
    JobOutcome convert_to_webm(const std::string& input_path);

private:
    // Hands an event to the batch's life and carries out its step. An event
    // raised while a step is carried out (a question closed by the end, say)
    // waits for that step to finish.
    void handle(BatchLife::Event event, const BatchLife::Facts& facts = {});
    void carry_out(BatchLife::Action action);
    // The actions.
    void start_batch();
    void show_share();
    void show_stopping();
    void show_end();
    void open_box();
    void show_ready();
    void show_chosen();
    void apply_file_changes();
    void add_to_batch();
    void take_out_of_selection();
    void take_out_of_batch();
    // The list's Delete and its menu: 添加文件…, 移除, 清空.
    void add_list_editing();
    void open_list_menu(const QPoint& at);
    std::vector<int> selected_rows() const;
    // Whether the row can be taken out now.
    bool removable(int row) const;
    // The bar's steps: it shows a share, fine enough to move with the caption.
    static constexpr int kBarSteps = 1000;
    void show_bar(double fraction);
    void add_stop_key();
    // The pause control beside the stop, its key, and the actions it leads to
    // (see BatchLife).
    void add_pause_control(QPushButton* pause_button);
    void show_pause_control(bool shown);
    void pause_batch();
    void resume_batch();
    void show_paused();
    void show_resumed();
    void notice_paused();
    void show_window();
    void show_taskbar();
    // The batch's time at work, in seconds.
    double work_time() const;
    void open_question();
    void close_question();
    // The steps of a stop (see BatchStop).
    void stop_conversion();
    void kill_conversion();
    // Whether the user is looking at the window or its stop question.
    bool in_sight() const;
    void watch_for_close();
    void notice_goes_on();
    // The end of the batch as a desktop notification, for a user who does not
    // see its box.
    void notify_end();
    void raise_window();
    // The 详情 list: shown or hidden, and a converted file in it shown in
    // the file manager.
    void show_file_list(bool shown);
    void build_file_list();
    void show_file(int row);
    // A notice's action, chosen by the user.
    void notice_action(const QString& key);
    static constexpr char kStopAction[] = "stop";
    static constexpr char kResumeAction[] = "resume";

    QWidget* root;
    QLabel* label = nullptr;
    QPushButton* select_button = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* convert_button = nullptr;
    // Beside the stop while a batch runs: pauses it, or resumes it.
    QPushButton* pause_button_ = nullptr;
    // The 详情 toggle, and the list of the files with their states it shows.
    QToolButton* details_toggle_ = nullptr;
    QTreeView* file_list_ = nullptr;
    FileStates* file_states_ = nullptr;
    // The window's size before the list was shown, to go back to.
    QSize size_without_list_;
    // Its size once the list was shown: another one is the person's.
    QSize size_with_list_;
    // The folder the file dialog last showed, where the next one opens.
    QString dialog_folder_;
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
    // The start button becomes the stop button at the start: the keys that
    // started the batch do not go on to ask to stop it.
    EarlyKeyGuard* convert_keys_ = nullptr;
    // Files dropped on the window become the selection, as a dialog choice.
    DropTarget* drop_target_ = nullptr;
    // The one pending poll; a single-shot timer, so a second schedule can only
    // restart it, never add a second poll. Started and stopped only as the
    // batch's life says.
    QTimer* poll_timer_ = nullptr;
    // The running batch's caption and taskbar progress, timed from its start.
    std::unique_ptr<ProgressCaption> caption_;
    QElapsedTimer batch_clock_;
    WorkClock work_clock_;
    TaskbarProgress taskbar_;
    // The running batch's stop; made at its start, dropped at its end.
    std::unique_ptr<BatchStop> batch_stop_;
    // The stop question while it is open: only for closing it.
    QPointer<QMessageBox> stop_question_;
    DesktopNotifications notifications_;
    BatchLife life_;
    // Events raised while a step is carried out, in order.
    std::deque<std::pair<BatchLife::Event, BatchLife::Facts>> pending_;
    bool handling_ = false;
    // Offered by the latest choose event, until the step takes them.
    std::vector<std::string> offered_;
    // The rows the latest files_removed event asks to take out, in
    // descending order, until the step takes them out.
    std::vector<int> leaving_rows_;
};
