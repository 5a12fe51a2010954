// The batch runner driving real jobs against the fake ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch/batch_runner.h"
#include "convert/batch/conversion_batch.h"
#include "convert/batch/encoder_memory.h"
#include "convert/batch/pool_size.h"
#include "convert/plan/plan_encoding.h"
#include "convert/probe/probe_json.h"
#include "fake_ffmpeg_fixture.h"

namespace {

using BatchConversion = FakeFfmpegTest;

std::vector<std::string> run_jobs(const std::vector<std::string>& files, std::size_t workers) {
    Recorder recorder;
    TestBatch batch{FAKE_FFMPEG_PATH};
    ProgressQueue queue;
    BatchOutcomes outcomes;
    BatchSources sources(files);
    run_batch(
        sources, workers,
        [&](const std::string& file) {
            return run_transcode_job(file, recorder.printer(), batch.shared());
        },
        queue, outcomes);
    std::size_t events = 0;
    while (auto event = queue.take()) {
        ++events;
        if (event->is_end_of_batch()) {
            EXPECT_EQ(events, files.size() + 1);
        }
    }
    return recorder.lines();
}

// Six encoders alive at the same moment (each waits for all the others before
// it looks): none holds an end of another job's pipe, nor any other file.
TEST_F(BatchConversion, SixEncodersStartingAtOnceHoldOnlyTheirOwnStreams) {
    constexpr int kJobs = 6;
    std::string waits;
    for (int i = 0; i < kJobs; ++i) {
        waits += "wait-for started-" + std::to_string(i) + "\n";
    }
    std::vector<std::string> files;
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        files.push_back(source("clip" + n + ".mp4",
                               "touch started-" + n + "\n" + waits + "dump dump-" + n + "\n"));
    }
    ASSERT_EQ(pool_size(16), static_cast<std::size_t>(kJobs));
    const auto lines = run_jobs(files, pool_size(16));

    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("\n\u2705 Completed: "); }),
              kJobs);
    std::vector<std::string> pipes;
    for (int i = 0; i < kJobs; ++i) {
        const auto dump = read_dump(in_dir("dump-" + std::to_string(i)));
        EXPECT_EQ(dumped(dump, "fds"), "0 1 2") << "job " << i;
        EXPECT_EQ(dumped(dump, "fd1"), dumped(dump, "fd2")) << "job " << i;
        pipes.push_back(dumped(dump, "fd1"));
    }
    std::sort(pipes.begin(), pipes.end());
    EXPECT_EQ(std::unique(pipes.begin(), pipes.end()), pipes.end());
}

// a.mp4 and a.mov both map to a.webm: the later one waits for the earlier one
// and then finds its result, so its encoder never runs, even with room in the
// pool for both.
TEST_F(BatchConversion, SourcesSharingAResultRunOneAfterTheOther) {
    const std::vector<std::string> files = {
        source("a.mp4", "sleep 0.3\nwrite-output\n"),
        source("a.mov", "touch mov-encoder-ran\nwrite-output\n"),
        source("b.mkv", "write-output\n"),
    };
    auto lines = run_jobs(files, 4);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {
        "\n\u2705 Completed: " + in_dir("a.webm") + "\n",
        "\n\u2705 Completed: " + in_dir("b.webm") + "\n",
        "Skipped existing: " + in_dir("a.webm") + "\n",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(occupied(in_dir("mov-encoder-ran")));
}

// same.mp4, same.mkv and same.avi in one batch: one result, and the two
// skipped sources are named in the box's notes with the file of the batch
// that took their result's name. The console's lines stay as they were.
TEST_F(BatchConversion, ASourceWhoseResultNameAnotherOfTheBatchTookSaysSo) {
    const std::vector<std::string> files = {
        source("same.mp4", "write-output\n"),
        source("same.mkv", "write-output\n"),
        source("same.avi", "write-output\n"),
        source("other.mp4", "write-output\n"),
    };
    std::ofstream(in_dir("other.webm")) << "made before the batch";
    ProgressQueue progress;
    ConversionBatch batch(files, 4, progress, run_batch, std::nullopt, FAKE_FFMPEG_PATH);
    batch.run([&](const std::string& file) { return batch.convert(file); });
    const BatchOutcomes& outcomes = batch.outcomes();
    ASSERT_EQ(outcomes.size(), 4U);
    EXPECT_EQ(outcomes[0].result, JobResult::converted);
    EXPECT_TRUE(outcomes[0].notes.empty());
    for (std::size_t skipped : {1U, 2U}) {
        EXPECT_EQ(outcomes[skipped].result, JobResult::skipped);
        ASSERT_EQ(outcomes[skipped].notes.size(), 1U) << outcomes[skipped].input_path;
        EXPECT_EQ(outcomes[skipped].notes[0].english,
                  "not converted: another file of this batch, " + in_dir("same.mp4") +
                      ", was converted to same.webm first");
        EXPECT_EQ(outcomes[skipped].notes[0].chinese,
                  "未转换：结果文件名 same.webm 已被本批次的另一个文件（" + in_dir("same.mp4") +
                      "）占用");
    }
    // A result that stood there before the batch is no other file's.
    EXPECT_EQ(outcomes[3].result, JobResult::skipped);
    EXPECT_TRUE(outcomes[3].notes.empty());
}

// The later of two sources sharing a result waits for the earlier one's whole
// run; a source chosen after them must not wait with it: here the first
// encoder ends only once the third has started.
TEST_F(BatchConversion, ASourceWaitingForItsSharedResultHoldsUpNoLaterOne) {
    const std::vector<std::string> files = {
        source("a.mp4", "wait-for started-b\nwrite-output\n"),
        source("a.mov", "write-output\n"),
        source("b.mkv", "touch started-b\nwrite-output\n"),
    };
    ProgressQueue progress;
    ConversionBatch batch(files, 4, progress, run_batch, batch_memory_budget(), FAKE_FFMPEG_PATH);
    batch.run([&](const std::string& file) { return batch.convert(file); });
    const std::vector<JobResult> results = {JobResult::converted, JobResult::skipped,
                                            JobResult::converted};
    ASSERT_EQ(batch.outcomes().size(), results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(batch.outcomes()[i].result, results[i]) << files[i];
    }
}

// Whether ffmpeg has zscale is asked once per batch, however many of its jobs
// need to know at once, and asked again by the next batch.
TEST_F(BatchConversion, AsksAboutZscaleOncePerBatch) {
    const std::string asked = scratch() + "/filters-asked";
    ::setenv("FAKE_FFMPEG_FILTERS_LOG", asked.c_str(), 1);
    const std::string ntsc =
        R"(probe print {"streams": [{"index": 0, "type": "video", "height": 480, "matrix": "smpte170m"}]})";
    const auto run_a_batch = [&](const std::string& name) {
        std::vector<std::string> files;
        for (int i = 0; i < 4; ++i) {
            const std::string n = name + std::to_string(i);
            files.push_back(source(n + ".mp4", ntsc + "\ndump " + n + ".dump\nwrite-output\n"));
        }
        ProgressQueue progress;
        ConversionBatch batch(files, 4, progress, run_batch, batch_memory_budget(),
                              FAKE_FFMPEG_PATH);
        batch.run([&](const std::string& file) { return batch.convert(file); });
        for (const JobOutcome& outcome : batch.outcomes()) {
            EXPECT_EQ(outcome.result, JobResult::converted) << outcome.input_path;
        }
        for (int i = 0; i < 4; ++i) {
            const auto argv = dumped_argv(read_dump(in_dir(name + std::to_string(i) + ".dump")));
            ASSERT_EQ(argv.size(), 47U);
            EXPECT_TRUE(argv[29].starts_with("zscale=")) << argv[29];
        }
    };
    const auto times_asked = [&] {
        std::ifstream log(asked);
        return std::count(std::istreambuf_iterator<char>(log), {}, '\n');
    };
    run_a_batch("first");
    EXPECT_EQ(times_asked(), 1);
    run_a_batch("second");
    EXPECT_EQ(times_asked(), 2);
    ::unsetenv("FAKE_FFMPEG_FILTERS_LOG");
}

// A stop that refuses the question tells nothing of ffmpeg: the plan of the
// job it was for (never run) announces no fallback, and the next job asks.
TEST_F(BatchConversion, AZscaleCheckThatAStopRefusedIsAskedAgain) {
    const std::string asked = scratch() + "/filters-asked";
    ::setenv("FAKE_FFMPEG_FILTERS_LOG", asked.c_str(), 1);
    const std::optional<SourceProbe> ntsc = parse_source_probe(
        R"({"streams": [{"index": 0, "type": "video", "height": 480, "matrix": "smpte170m"}]})");
    ZscaleCheck zscale;
    RunningEncoders stopped;
    stopped.stop_all();
    EXPECT_EQ(zscale.available(stopped), std::nullopt);
    EXPECT_TRUE(plan_encoding(ntsc, zscale, stopped).colour.filter.starts_with("zscale="));
    EXPECT_FALSE(std::filesystem::exists(asked));
    RunningEncoders running;
    EXPECT_EQ(zscale.available(running), true);
    EXPECT_EQ(zscale.available(running), true);
    std::ifstream log(asked);
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(log), {}, '\n'), 1);
    ::unsetenv("FAKE_FFMPEG_FILTERS_LOG");
}

// With no ffmpeg at all every job reports the start failure, and the batch
// still runs to its end.
TEST_F(BatchConversion, RunsToTheEndWithoutAnyEncoder) {
    std::filesystem::create_directory(scratch() + "/empty");
    set_path(scratch() + "/empty");
    const std::vector<std::string> files = {source("a.mp4", ""), source("b.mp4", "")};
    auto lines = run_jobs(files, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "\n\u26A0\uFE0F Error processing " + files[0] +
                             ": [Errno 2] No such file or directory: 'ffmpeg'\n",
                         "\n\u26A0\uFE0F Error processing " + files[1] +
                             ": [Errno 2] No such file or directory: 'ffmpeg'\n",
                     }));
}

// What a crash, the out-of-memory killer or a power cut does: the whole
// process group dies mid-batch. No result path may then hold a partial file,
// and the next batch converts every unfinished source and clears what the
// dead run left.
TEST_F(BatchConversion, ASecondBatchRecoversFromAKilledOne) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string script =
            name == "a" ? "write-output\n"
                        : "write-output\ntouch started-" + name + "\nwait-for release\n";
        files.push_back(source(name + ".mp4", script));
    }
    const pid_t batch = ::fork();
    ASSERT_GE(batch, 0);
    if (batch == 0) {
        ::setpgid(0, 0);
        run_jobs(files, 4);
        ::_exit(0);
    }
    bool all_started = true;
    for (const char* name : {"b", "c", "d", "e"}) {
        all_started = wait_for_file(in_dir(std::string("started-") + name)) && all_started;
    }
    ::kill(-batch, SIGKILL);
    ::kill(batch, SIGKILL);
    int status = 0;
    ::waitpid(batch, &status, 0);
    ASSERT_TRUE(all_started);

    const auto hidden_names = [&] {
        std::vector<std::string> hidden;
        for (const auto& entry : std::filesystem::directory_iterator(dir())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) {
                hidden.push_back(name);
            }
        }
        return hidden;
    };
    EXPECT_EQ(hidden_names().size(), 4U) << "one staged file per interrupted encoder";
    for (const char* name : {"b", "c", "d", "e", "f"}) {
        EXPECT_FALSE(occupied(in_dir(std::string(name) + ".webm"))) << name;
    }

    std::ofstream(in_dir("release")).flush();
    auto lines = run_jobs(files, 4);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {"Skipped existing: " + in_dir("a.webm") + "\n"};
    for (const char* name : {"b", "c", "d", "e", "f"}) {
        expected.push_back("\n\u2705 Completed: " + in_dir(std::string(name) + ".webm") + "\n");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(hidden_names(), std::vector<std::string>());
}

// Four 4K sources, a pool of four, and memory for two of their encoders: two
// run, the others wait in selection order, and each starts as one ends. (The
// batch's one reader answers one question at a time, so no later source's
// probe can end before the first one's.) Every step is awaited, not timed: an
// encoder ends only when the test or another source lets it.
TEST_F(BatchConversion, RunsNoMoreEncodersAtOnceThanTheMemoryBudgetAllowsInSelectionOrder) {
    const std::string uhd =
        R"(probe print {"streams": [{"index": 0, "type": "video", "width": 3840, )"
        R"("height": 2160, "pixel_format": "yuv420p"}], "duration": 1.0})";
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        files.push_back(
            source("clip" + n + ".mp4", uhd + "\nprint out_time=00:00:00.500000\ntouch started-" +
                                            n + "\nwait-for go-" + n + "\nwrite-output\n"));
    }
    const std::uint64_t one =
        encoder_peak_memory(3840, 2160, 8, FilterPath::plain, logical_processors().value_or(1));
    ProgressQueue progress;
    ConversionBatch batch(files, 4, progress, run_batch, one * 5 / 2, FAKE_FFMPEG_PATH);
    std::thread runner(
        [&] { batch.run([&](const std::string& file) { return batch.convert(file); }); });

    const auto started = [&] {
        std::vector<int> which;
        for (int i = 0; i < 4; ++i) {
            if (occupied(in_dir("started-" + std::to_string(i)))) {
                which.push_back(i);
            }
        }
        return which;
    };
    const auto settled = [&](std::size_t running, std::size_t waiting) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (started().size() == running && batch.waiting_for_memory() == waiting) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(settled(2, 2));
    EXPECT_EQ(started(), (std::vector<int>{0, 1}));
    // The two at the gate are not encoding: the window's estimate counts only
    // encoders that have started, each with what it has reported.
    const auto encoding_reported = [&] {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            const MediaProgress media = progress.media_progress();
            if (media.encoding.size() == 2 &&
                std::all_of(media.encoding.begin(), media.encoding.end(),
                            [](const EncodingSource& source) { return source.encoded == 0.5; })) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(encoding_reported());
    EXPECT_EQ(progress.media_progress().waiting, (std::vector<double>{1.0, 1.0}));
    std::ofstream(in_dir("go-0")) << "";
    EXPECT_TRUE(settled(3, 1));
    EXPECT_EQ(started(), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 4; ++i) {
        std::ofstream(in_dir("go-" + std::to_string(i))) << "";
    }
    runner.join();
    for (const JobOutcome& outcome : batch.outcomes()) {
        EXPECT_EQ(outcome.result, JobResult::converted) << outcome.input_path;
    }
}

// A running batch takes files at its end and lets go of those whose turn has
// not come: the added ones convert in this batch (one sharing its result with
// a file under way waits for it, and is skipped) and count in its figures and
// outcomes; the ones let go never run and count nowhere. One encoder at a
// time, so that the second file still waits while the first runs.
TEST_F(BatchConversion, ARunningBatchTakesFilesAndLetsWaitingOnesGo) {
    const std::vector<std::string> files = {
        source("a.mp4", "touch started-a\nwait-for release\nwrite-output\n"),
        source("b.mp4", "touch ran-b\nwrite-output\n"),
    };
    const std::vector<std::string> added = {
        source("c.mp4", "write-output\n"),
        source("d.mp4", "touch ran-d\nwrite-output\n"),
        source("a.mov", "touch ran-a-mov\nwrite-output\n"),
    };
    ProgressQueue progress;
    ConversionBatch batch(files, 1, progress, run_batch, std::nullopt, FAKE_FFMPEG_PATH);
    std::thread runner(
        [&] { batch.run([&](const std::string& file) { return batch.convert(file); }); });
    const bool started = wait_for_file(in_dir("started-a"));
    EXPECT_EQ(batch.add(added), std::optional<std::size_t>(2));
    EXPECT_FALSE(batch.removable(0)) << "under way";
    EXPECT_FALSE(batch.remove_waiting(0));
    EXPECT_TRUE(batch.remove_waiting(1));
    EXPECT_TRUE(batch.remove_waiting(3));
    EXPECT_FALSE(batch.remove_waiting(1)) << "already gone";
    EXPECT_EQ(progress.media_progress().sources, 3U);
    // The look-ahead reads the added files too, ahead of their turn: the
    // window's share covers the whole batch before they start.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (progress.media_progress().timed_sources < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(progress.media_progress().timed_sources, 3U);
    std::ofstream(in_dir("release")).flush();
    runner.join();
    ASSERT_TRUE(started);

    const BatchOutcomes& outcomes = batch.outcomes();
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0].input_path, files[0]);
    EXPECT_EQ(outcomes[0].result, JobResult::converted);
    EXPECT_EQ(outcomes[1].input_path, added[0]);
    EXPECT_EQ(outcomes[1].result, JobResult::converted);
    EXPECT_EQ(outcomes[2].input_path, added[2]);
    EXPECT_EQ(outcomes[2].result, JobResult::skipped);
    for (const char* never : {"ran-b", "ran-d", "ran-a-mov", "b.webm", "d.webm"}) {
        EXPECT_FALSE(occupied(in_dir(never))) << never;
    }
    const MediaProgress media = progress.media_progress();
    EXPECT_EQ(media.sources, 3U);
    EXPECT_EQ(media.finished_sources, 3U);
    EXPECT_EQ(media.ended_sources, 3U);
    // Every place is counted, in order, then the end.
    for (std::size_t count = 1; count <= 5; ++count) {
        EXPECT_EQ(progress.take(), ProgressEvent::finished_count(count));
    }
    EXPECT_EQ(progress.take(), ProgressEvent::end_of_batch());
    // Over: nothing more is taken.
    EXPECT_EQ(batch.add({source("e.mp4", "write-output\n")}), std::nullopt);
    EXPECT_EQ(progress.media_progress().sources, 3U);
}

// Once stopped, a batch takes no more files and lets none go: what it holds
// is what its box will count.
TEST_F(BatchConversion, AStoppedBatchTakesAndLetsGoOfNothing) {
    const std::vector<std::string> files = {
        source("a.mp4", "touch started-a\nwait-for release\nwrite-output\n"),
        source("b.mp4", "write-output\n"),
    };
    ProgressQueue progress;
    ConversionBatch batch(files, 1, progress, run_batch, std::nullopt, FAKE_FFMPEG_PATH);
    std::thread runner(
        [&] { batch.run([&](const std::string& file) { return batch.convert(file); }); });
    const bool started = wait_for_file(in_dir("started-a"));
    batch.stop();
    EXPECT_EQ(batch.add({source("c.mp4", "write-output\n")}), std::nullopt);
    EXPECT_FALSE(batch.remove_waiting(1));
    std::ofstream(in_dir("release")).flush();
    runner.join();
    ASSERT_TRUE(started);
    ASSERT_EQ(batch.outcomes().size(), 2U);
    EXPECT_EQ(batch.outcomes()[1].result, JobResult::not_started);
    EXPECT_EQ(progress.media_progress().sources, 2U);
}

}  // namespace
