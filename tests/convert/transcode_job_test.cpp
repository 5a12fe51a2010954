#include "convert/job/transcode_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

#include "convert/plan/choose_colour.h"
#include "convert/probe/source_probe.h"
#include "convert/publish/result_names.h"
#include "convert/publish/staged_result.h"
#include "convert/text/notes.h"
#include "english_texts.h"
#include "fake_ffmpeg_fixture.h"

namespace {

const std::string kCompleted = "\n\u2705 Completed: ";
const std::string kFailed = "\n\u274C Failed: ";
const std::string kError = "\n\u26A0\uFE0F Error processing ";
const std::string kStopped = "\n\u23F9 Stopped: ";

using TranscodeJob = FakeFfmpegTest;

std::vector<std::string> run_job(const std::string& input_path, TestBatch& batch) {
    Recorder recorder;
    run_transcode_job(input_path, recorder.printer(), batch.shared());
    return recorder.lines();
}

std::vector<std::string> run_job(const std::string& input_path) {
    TestBatch batch{FAKE_FFMPEG_PATH};
    return run_job(input_path, batch);
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes a folder refuse new files, even to root (which ignores permissions):
// immutable where the file system allows it, else read-only.
bool make_unwritable(const std::string& folder, bool unwritable) {
    if (::geteuid() != 0) {
        return ::chmod(folder.c_str(), unwritable ? 0555 : 0755) == 0;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = unwritable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// What stands at the result's path and in its folder after each kind of end:
// only a whole conversion is ever published, nothing that was there before is
// replaced, written through or removed, and no staged file outlives its run
// unless a live run holds it.
TEST_F(TranscodeJob, PublishesOnlyWholeResultsAndLeavesNothingElseBehind) {
    struct Case {
        const char* name;
        std::string script;
        std::function<void(const std::string& folder)> prepare;
        bool stop_mid_run;
        JobResult outcome;
        std::set<std::string> left;
        std::string result;  // what clip.webm holds afterwards, if a file
    };
    const std::string flag = scratch() + "/encoder-ran";
    const std::string written = "not really a webm\n";
    const std::string stale = ".clip.webm.partial-0";
    int held_lock = -1;
    const std::vector<Case> cases = {
        {"success",
         "write-output\n",
         {},
         false,
         JobResult::converted,
         {"clip.mp4", "clip.webm"},
         written},
        {"non-zero exit", "write-output\nexit 3\n", {}, false, JobResult::failed, {"clip.mp4"}, ""},
        {"killed by a signal",
         "write-output\nkill 9\n",
         {},
         false,
         JobResult::failed,
         {"clip.mp4"},
         ""},
        {"stop mid-run",
         "write-output\ntouch " + flag + "\nwait-for never\n",
         {},
         true,
         JobResult::stopped,
         {"clip.mp4"},
         ""},
        // The staged file exists by then; the encoder must not start at all.
        {"stop during the probe",
         "probe touch " + flag + "\nprobe wait-for never\ntouch encoder-started\nwrite-output\n",
         {},
         true,
         JobResult::stopped,
         {"clip.mp4"},
         ""},
        {"a result appears mid-run",
         "write-output\ntouch clip.webm\n",
         {},
         false,
         JobResult::skipped,
         {"clip.mp4", "clip.webm"},
         ""},
        {"a dangling link",
         "touch " + flag + "\nwrite-output\n",
         [](const std::string& folder) {
             std::filesystem::create_symlink("missing", folder + "/clip.webm");
         },
         false,
         JobResult::error,
         {"clip.mp4", "clip.webm"},
         ""},
        {"an unwritable folder",
         "touch " + flag + "\nwrite-output\n",
         [](const std::string& folder) { ASSERT_TRUE(make_unwritable(folder, true)); },
         false,
         JobResult::error,
         {"clip.mp4"},
         ""},
        {"a staged file left by a dead run",
         "write-output\n",
         [&](const std::string& folder) { std::ofstream(folder + "/" + stale) << "stale"; },
         false,
         JobResult::converted,
         {"clip.mp4", "clip.webm"},
         written},
        {"a staged file held by a live run",
         "write-output\n",
         [&](const std::string& folder) {
             std::ofstream(folder + "/" + stale) << "live";
             held_lock = ::open((folder + "/" + stale).c_str(), O_RDONLY);
             ASSERT_EQ(::flock(held_lock, LOCK_EX), 0);
         },
         false,
         JobResult::converted,
         {"clip.mp4", "clip.webm", stale},
         written},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = in_dir(std::to_string(row++));
        std::filesystem::create_directory(folder);
        const std::string input = folder + "/clip.mp4";
        const std::string output = folder + "/clip.webm";
        std::ofstream(input) << c.script;
        std::filesystem::remove(flag);
        if (c.prepare) {
            c.prepare(folder);
        }

        TestBatch batch{FAKE_FFMPEG_PATH};
        Recorder recorder;
        std::thread stopper;
        if (c.stop_mid_run) {
            stopper = std::thread([&] {
                EXPECT_TRUE(wait_for_file(flag));
                batch.encoders.stop_all();
            });
        }
        const JobOutcome outcome = run_transcode_job(input, recorder.printer(), batch.shared());
        if (stopper.joinable()) {
            stopper.join();
        }
        make_unwritable(folder, false);
        ::close(std::exchange(held_lock, -1));

        const std::vector<std::string> lines = recorder.lines();
        ASSERT_EQ(lines.size(), c.outcome == JobResult::not_started ? 0U : 1U);
        EXPECT_EQ(outcome.result, c.outcome);
        EXPECT_EQ(outcome.input_path, input);
        EXPECT_EQ(outcome.output_path, output);
        switch (c.outcome) {
            case JobResult::converted:
                EXPECT_EQ(lines[0], kCompleted + output + "\n");
                break;
            case JobResult::failed:
                EXPECT_EQ(lines[0], kFailed + input + "\n    " + outcome.reason.english + "\n");
                EXPECT_TRUE(outcome.reason.english.starts_with("ffmpeg "))
                    << outcome.reason.english;
                break;
            case JobResult::skipped:
                EXPECT_EQ(lines[0], "Skipped existing: " + output + "\n");
                break;
            case JobResult::error:
                EXPECT_EQ(lines[0], kError + input + ": " + outcome.reason.english + "\n");
                EXPECT_TRUE(outcome.reason.english.ends_with(": '" + output + "'"))
                    << outcome.reason.english;
                EXPECT_FALSE(occupied(flag)) << "no encoder may run";
                break;
            case JobResult::stopped:
                EXPECT_EQ(lines[0], kStopped + input + "\n");
                break;
            case JobResult::not_started:
                break;
        }
        EXPECT_EQ(names_in(folder), c.left);
        if (!c.result.empty()) {
            EXPECT_EQ(contents(output), c.result);
        }
    }
}

TEST_F(TranscodeJob, ReportsAnEncoderThatCannotBeStarted) {
    struct Case {
        bool program_present;
        const char* error;
    };
    const Case cases[] = {
        {false, "[Errno 2] No such file or directory: 'ffmpeg'"},
        {true, "[Errno 13] Permission denied: 'ffmpeg'"},
    };
    const std::string input = source("clip.mp4", "write-output\n");
    for (const Case& c : cases) {
        const std::string bin = scratch() + (c.program_present ? "/not-executable" : "/empty");
        std::filesystem::create_directory(bin);
        if (c.program_present) {
            std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\n";
            ::chmod((bin + "/ffmpeg").c_str(), 0644);
        }
        set_path(bin);
        EXPECT_EQ(run_job(input), std::vector<std::string>{kError + input + ": " + c.error + "\n"});
        EXPECT_FALSE(occupied(in_dir("clip.webm")));
    }
}

// Anything reachable at the result's path, links followed, means the source
// was done before: no encoder runs and nothing there is touched.
TEST_F(TranscodeJob, SkipsWhateverExistsAtTheResultPath) {
    const std::string script = "touch encoder-ran\nwrite-output\n";
    std::ofstream(in_dir("target-file")) << "kept";
    std::filesystem::create_directory(in_dir("target-dir"));
    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // returns the source's path
    };
    const Case cases[] = {
        {"empty file",
         [&] {
             std::ofstream(in_dir("clip.webm")).flush();
             return source("clip.mp4", script);
         }},
        {"directory",
         [&] {
             std::filesystem::create_directory(in_dir("clip.webm"));
             return source("clip.mov", script);
         }},
        {"link to a file",
         [&] {
             std::filesystem::create_symlink("target-file", in_dir("clip.webm"));
             return source("clip.mkv", script);
         }},
        {"link to a directory",
         [&] {
             std::filesystem::create_symlink(in_dir("target-dir"), in_dir("clip.webm"));
             return source("clip.avi", script);
         }},
        {"webm source", [&] { return source("clip.webm", script); }},
    };
    for (const Case& c : cases) {
        const std::string input = c.prepare();
        EXPECT_EQ(run_job(input),
                  std::vector<std::string>{"Skipped existing: " + in_dir("clip.webm") + "\n"})
            << c.name;
        EXPECT_FALSE(occupied(in_dir("encoder-ran"))) << c.name;
        EXPECT_TRUE(occupied(in_dir("clip.webm"))) << c.name;
        std::filesystem::remove_all(in_dir("clip.webm"));
    }
    std::ifstream target(in_dir("target-file"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "kept");

    // Only the WebM source is told why: its own path is its result.
    TestBatch batch{FAKE_FFMPEG_PATH};
    Recorder recorder;
    const JobOutcome webm =
        run_transcode_job(source("own.webm", script), recorder.printer(), batch.shared());
    EXPECT_EQ(webm.result, JobResult::skipped);
    EXPECT_EQ(english_texts(webm.notes), english_texts({notes::already_webm()}));
    std::ofstream(in_dir("other.webm")).flush();
    EXPECT_TRUE(run_transcode_job(source("other.mp4", script), recorder.printer(), batch.shared())
                    .notes.empty());
}

// What cannot be read like a file never holds the batch: a source that is no
// regular file is refused unopened, before any probe, and one that gives
// the reader no answer ends its job once the probe's time is up.
TEST_F(TranscodeJob, RefusesWhatIsNoFileAndGivesUpOnASourceThatNeverAnswers) {
    const std::string fifo = in_dir("pipe.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(in_dir("folder.mkv"));
    const std::string hung = source("hung.mp4", "probe sleep 3600\ntouch encoded\n");
    struct Case {
        std::string input;
        std::string reason;
    };
    const Case cases[] = {
        {fifo, "not a regular file: it is a named pipe"},
        {in_dir("folder.mkv"), "not a regular file: it is a folder"},
        {hung, "the source could not be read: no answer within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TestBatch batch(FAKE_FFMPEG_PATH, std::chrono::seconds(1));
        Recorder recorder;
        const JobOutcome outcome = run_transcode_job(c.input, recorder.printer(), batch.shared());
        EXPECT_EQ(outcome.result, JobResult::error);
        EXPECT_EQ(recorder.lines(),
                  std::vector<std::string>{kError + c.input + ": " + c.reason + "\n"});
    }
    // No reader ever opened the pipe, nor is one waiting on it.
    EXPECT_EQ(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(names_in(dir()), (std::set<std::string>{"pipe.mp4", "folder.mkv", "hung.mp4"}));
}

// A slow source is no hung one: a network share that takes several seconds
// to answer is still read, within the probe's ceiling of a minute.
TEST_F(TranscodeJob, ASourceSlowToAnswerIsStillConverted) {
    const std::string slow = source("slow.mp4",
                                    "probe sleep 7\nprobe print {\"streams\": "
                                    "[{\"index\": 0, \"type\": \"video\"}]}\nwrite-output\n");
    EXPECT_EQ(run_job(slow), std::vector<std::string>{kCompleted + in_dir("slow.webm") + "\n"});
}

TEST_F(TranscodeJob, PrintsTheProgressTimeOfEveryOutTimeLineFromEitherStream) {
    const std::string input = source("clip.mp4",
                                     "print ffmpeg version 5.1\n"
                                     "print out_time_ms=12345678\n"
                                     "print out_time=00:00:12.345678\n"
                                     "error x=1 out_time=2\n"
                                     "print out_time=N/A\n"
                                     // "out_time=-00:00:00.040000\r" then "bitrate=N/A\r\n"
                                     "bytes 6f75745f74696d653d2d30303a30303a30302e3034303030300d\n"
                                     "bytes 6269747261746e3d4e2f410d0a\n"
                                     // "title=\xe9t\xe9\n" and "out_time=00:00:01\xe9\n": raw tags
                                     "bytes 7469746c653de974e90a\n"
                                     "bytes 6f75745f74696d653d30303a30303a3031e90a\n"
                                     "write-output\n");
    const std::string processing = "Processing " + input + ": ";
    const std::vector<std::string> expected = {
        processing + "00:00:12.345678\r",
        processing + "1 out_time\r",
        processing + "N/A\r",
        processing + "-00:00:00.040000\r",
        processing + "00:00:01\uFFFD\r",
        kCompleted + in_dir("clip.webm") + "\n",
    };
    EXPECT_EQ(run_job(input), expected);
}

// The 45 arguments arrive exactly, as separate arguments and without a shell,
// whatever bytes the path holds, with the colours the probe of that same path
// chose. A source that the reader cannot read (every script without "probe "
// lines), that it fails on or that has no video stream keeps today's vector.
TEST_F(TranscodeJob, PassesTheArgumentVectorWithTheProbedColoursForHostilePaths) {
    const std::string ntsc =
        R"(probe print {"streams": [{"index": 0, "type": "video", "height": 480, )"
        R"("matrix": "smpte170m"}]})";
    ProbeFields ntsc_fields;
    ntsc_fields.matrix = "smpte170m";
    ntsc_fields.height = 480;
    const ColourChoice converted = choose_colour(ntsc_fields, true);
    ASSERT_TRUE(converted.filter.starts_with("zscale=")) << converted.filter;
    struct Row {
        std::string name;
        std::string probe;  // the script's lines for the reader
        ColourChoice colour;
        // The name as the console prints it, where it differs.
        std::string printed = {};
    };
    const std::vector<Row> rows = {
        {"with  blanks.mp4", "", {}},
        {"it's \"quoted\".mov", "", {}},
        {"$(touch pwned) `touch pwned`.mkv", ntsc + "\n", converted},
        {"semi;colon & pipe | more > less.avi", ntsc + "\nprobe exit 1\n", {}},
        {"new\nline.mp4", "probe print {\"streams\": []}\n", {}, "new\\x0Aline.webm"},
        {"\u89c6\u9891 \u6d4b\u8bd5.flv", "", {}},
        {"latin1-\xe9\xff\xfe.m4v", ntsc + "\n", converted, "latin1-\\xE9\\xFF\\xFE.webm"},
        {"-y.mp4", ntsc + "\n", converted},
        // Long enough that the staged file's name must be shortened.
        {std::string(240, 'x') + ".mkv", "", {}},
        {[] {
             std::string name;
             for (int i = 0; i < 80; ++i) {
                 name += "\u89c6";
             }
             return name + ".mp4";
         }(),
         "",
         {}},
    };
    std::filesystem::create_directory(in_dir("-v"));
    for (const Row& row : rows) {
        const std::string input = dir() + "/-v/" + row.name;
        std::ofstream(input, std::ios::binary) << row.probe << "dump argv-dump\nwrite-output\n";
        const std::string output = input.substr(0, input.rfind('.')) + ".webm";
        // clang-format off
        const std::vector<std::string> expected_argv = {
            "ffmpeg", "-y",
            "-i", input,
            "-c:v", "libvpx-vp9",
            "-crf", "15",
            "-b:v", "0",
            "-row-mt", "1",
            "-cpu-used", "2",
            "-threads", "8",
            "-slices", "8",
            "-tile-columns", "4",
            "-frame-parallel", "1",
            "-c:a", "libopus",
            "-b:a", "192k",
            "-vbr", "on",
            "-vf", row.colour.filter,
            "-progress", "-",
            "-loglevel", "level+error",
            "-color_primaries", row.colour.primaries,
            "-colorspace", row.colour.matrix,
            "-color_trc", row.colour.transfer,
            "-auto-alt-ref", "0",
            "-map_metadata", "0",
            "-f", "webm",
            staged_result_path(output, 0),
        };
        // clang-format on
        const std::string printed = row.printed.empty() ? output : dir() + "/-v/" + row.printed;
        EXPECT_EQ(run_job(input), std::vector<std::string>{kCompleted + printed + "\n"});
        const auto dump = read_dump(dir() + "/-v/argv-dump");
        EXPECT_EQ(dumped(dump, "argc"), "47");
        EXPECT_EQ(dumped_argv(dump), expected_argv);
        EXPECT_TRUE(occupied(output));
    }
    EXPECT_FALSE(occupied(dir() + "/-v/pwned"));
    EXPECT_FALSE(occupied(dir() + "/pwned"));
}

// The encoder reads nothing of ours: ffmpeg takes a "q" on its standard input
// as a command. Our process ignores SIGPIPE and worker threads may block
// signals; the encoder must see neither, but a quit signal that we ignore (as
// under nohup) stays ignored there. It holds no file of ours but 0, 1 and 2.
// It runs 10 nice steps below us. (The reader does not: its work is a few
// milliseconds a file, and no encoder should wait for it behind the others.)
TEST_F(TranscodeJob, EncoderReadsDevNullInheritsEnvironmentAndDirectoryAndIgnoredQuitSignals) {
    const auto previous_sigpipe = ::signal(SIGPIPE, SIG_IGN);
    const auto previous_sighup = ::signal(SIGHUP, SIG_IGN);
    sigset_t block;
    sigset_t previous_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &previous_mask);
    ::setenv("FAKE_FFMPEG_ENV", "inherited", 1);
    // Linux caps a nice value at 19.
    const int nicer = std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19);
    ::setenv("FAKE_FFMPEG_NICE_AT_LEAST", std::to_string(nicer).c_str(), 1);
    std::ofstream(in_dir("clip.webm.stray")) << "an open file of ours";
    const int stray_fd = ::open(in_dir("clip.webm.stray").c_str(), O_RDONLY);
    const int dev_null = ::open("/dev/null", O_RDONLY);
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    const int saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(keys[0], STDIN_FILENO);

    // The reader cannot read it, so the source converts with today's colours.
    const std::string input = source("clip.mp4", "dump child-dump\n");
    const auto lines = run_job(input);

    ::dup2(saved_stdin, STDIN_FILENO);
    for (int fd : {saved_stdin, keys[0], keys[1], stray_fd}) {
        ::close(fd);
    }
    ::unsetenv("FAKE_FFMPEG_ENV");
    ::unsetenv("FAKE_FFMPEG_NICE_AT_LEAST");
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::signal(SIGHUP, previous_sighup);
    ::signal(SIGPIPE, previous_sigpipe);

    EXPECT_EQ(lines, std::vector<std::string>{kCompleted + in_dir("clip.webm") + "\n"});
    const auto dump = read_dump(in_dir("child-dump"));
    EXPECT_EQ(dumped(dump, "fds"), "0 1 2");
    EXPECT_EQ(dumped(dump, "fd0"), identity_of_fd(dev_null));
    ::close(dev_null);
    EXPECT_EQ(dumped(dump, "fd1"), dumped(dump, "fd2"));
    EXPECT_NE(dumped(dump, "fd1"), identity_of_fd(1));
    EXPECT_EQ(dumped(dump, "ignored"), std::to_string(SIGHUP));
    EXPECT_EQ(dumped(dump, "blocked"), "");
    EXPECT_EQ(dumped(dump, "cwd"), std::filesystem::current_path().string());
    EXPECT_EQ(dumped(dump, "env"), "inherited");
    EXPECT_EQ(dumped(dump, "nice"), std::to_string(nicer));
}

// 100 MB on both streams into one pipe: finishes only if the job reads
// everything before it waits.
TEST_F(TranscodeJob, DrainsAFloodOfOutputWithoutDeadlock) {
    const std::string input = source("clip.mp4", "flood 100\nwrite-output\n");
    EXPECT_EQ(run_job(input), std::vector<std::string>{kCompleted + in_dir("clip.webm") + "\n"});
}

pid_t read_pid(const std::string& path) {
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    return pid;
}

bool process_gone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// When the console fails mid-run, the encoder is stopped and reaped and its
// partial result removed before the error line is printed; if even that line
// fails, the error leaves the job with nothing left behind.
TEST_F(TranscodeJob, StopsTheEncoderAndCleansUpWhenTheConsoleFails) {
    const std::string script =
        "pid encoder-pid\nwrite-output\nprint out_time=00:00:01.000000\nwait-for never\n";
    for (bool console_recovers : {true, false}) {
        const std::string input = source("clip.mp4", script);
        const std::string output = in_dir("clip.webm");
        std::vector<std::string> printed;
        bool clean_when_reported = false;
        auto print = [&](std::string_view line) {
            if (line.starts_with("Processing") || !console_recovers) {
                throw std::system_error(EPIPE, std::generic_category(), "write");
            }
            clean_when_reported =
                process_gone(read_pid(in_dir("encoder-pid"))) && !occupied(output);
            printed.emplace_back(line);
        };
        TestBatch batch{FAKE_FFMPEG_PATH};
        if (console_recovers) {
            run_transcode_job(input, print, batch.shared());
            EXPECT_EQ(printed,
                      std::vector<std::string>{kError + input + ": [Errno 32] Broken pipe\n"});
            EXPECT_TRUE(clean_when_reported);
        } else {
            EXPECT_THROW(run_transcode_job(input, print, batch.shared()), std::system_error);
        }
        EXPECT_TRUE(process_gone(read_pid(in_dir("encoder-pid"))));
        EXPECT_FALSE(occupied(output));
    }
}

// After stop_all() the running encoder gets SIGTERM, its job reports it stopped
// and cleans up, and a job that has not begun prints nothing and starts nothing.
TEST_F(TranscodeJob, StopAllEndsTheRunningEncoderAndStartsNoOther) {
    const std::string running =
        source("first.mp4", "write-output\ntouch started\nwait-for never\n");
    const std::string later = source("second.mp4", "touch second-ran\n");
    TestBatch batch{FAKE_FFMPEG_PATH};
    std::vector<std::string> lines;
    std::thread job([&] { lines = run_job(running, batch); });
    const bool started = wait_for_file(in_dir("started"));
    batch.encoders.stop_all();
    job.join();
    ASSERT_TRUE(started);

    EXPECT_TRUE(batch.encoders.stopped());
    EXPECT_EQ(lines, std::vector<std::string>{kStopped + running + "\n"});
    EXPECT_FALSE(occupied(in_dir("first.webm")));
    EXPECT_TRUE(run_job(later, batch).empty());
    EXPECT_FALSE(occupied(in_dir("second-ran")));
}

// A stop that comes once the encoder has succeeded costs nothing: the result
// is measured all the same (the review held the measurement at that moment, as the stand-in reader
// does here), and one that cannot be measured is judged on the other facts, never as cut by
// ffmpeg's last time, which leaves out the last frame's.
TEST_F(TranscodeJob, AStopAfterTheEncoderSucceededNeverCostsTheResult) {
    const std::string six_seconds =
        R"(probe print {"streams": [{"index": 0, "type": "video", "duration": 6.0}]})";
    const std::string measured =
        source("measured.mp4", six_seconds +
                                   "\nwrite-output\n"
                                   "append-output probe touch measuring\n"
                                   "append-output probe wait-for go\n"
                                   R"(append-output probe print {"duration": 6.0})"
                                   "\nprint out_time=00:00:01.000000\n");
    TestBatch batch{FAKE_FFMPEG_PATH};
    std::vector<std::string> lines;
    std::thread job([&] { lines = run_job(measured, batch); });
    const bool measuring = wait_for_file(in_dir("measuring"));
    batch.encoders.stop_all();
    std::ofstream(in_dir("go")).flush();
    job.join();
    ASSERT_TRUE(measuring);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kCompleted + in_dir("measured.webm") + "\n");

    const std::string unmeasured =
        source("unmeasured.mp4", six_seconds + "\nwrite-output\nprint out_time=00:00:01.000000\n");
    EXPECT_EQ(run_job(unmeasured).back(), kCompleted + in_dir("unmeasured.webm") + "\n");

    // The stop comes once the encoder has exited 0 and before the job has
    // judged it: its last report is read while it is already a zombie.
    const std::string exited =
        source("exited.mp4", "write-output\npid exited.pid\nprint out_time=00:00:01.000000\n");
    TestBatch stopped_batch{FAKE_FFMPEG_PATH};
    Recorder recorder;
    JobHooks hooks;
    hooks.encoded = [&](double) {
        std::string pid;
        std::ifstream(in_dir("exited.pid")) >> pid;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::string stat;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream("/proc/" + pid + "/stat") >> stat >> stat >> stat;
            if (stat == "Z") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped_batch.encoders.stop_all();
    };
    run_transcode_job(exited, recorder.printer(), stopped_batch.shared(), hooks);
    ASSERT_FALSE(recorder.lines().empty());
    EXPECT_EQ(recorder.lines().back(), kCompleted + in_dir("exited.webm") + "\n");
}

// ffmpeg exits with 0 when the disk fills up while it writes the trailer: the
// staged file, shorter than ffmpeg reported writing, must go, and the user
// must hear why.
TEST_F(TranscodeJob, FailsARunWhoseResultWasNotWrittenWhole) {
    const std::string input =
        source("clip.mp4",
               "write-output\n"
               "print total_size=4096\n"
               "error [error] Error writing trailer of x: No space left on device\n"
               "error [error] Error closing file x: No space left on device\n");
    EXPECT_EQ(run_job(input),
              std::vector<std::string>{kFailed + input +
                                       "\n    the disk is full (Error closing file x: No space "
                                       "left on device)\n"});
    EXPECT_EQ(names_in(dir()), std::set<std::string>{"clip.mp4"});
}

// The name is checked before the probe and the encoder: otherwise the whole
// encode would run only to fail at the rename.
TEST_F(TranscodeJob, RefusesAResultNameTooLongBeforeAnyWork) {
    const std::string name(251, 'a');
    const std::string input = source(name + ".mp4", "probe touch probed\ntouch encoded\n");
    const std::string output = in_dir(name + ".webm");
    EXPECT_EQ(run_job(input),
              std::vector<std::string>{kError + input + ": [Errno 36] File name too long: '" +
                                       output + "'\n"});
    EXPECT_EQ(names_in(dir()), std::set<std::string>{name + ".mp4"});
}

// A result whose name looks like a staged file of another result's must
// survive that other result's conversion and its cleanup.
TEST_F(TranscodeJob, CleanupNeverTouchesAFinishedResult) {
    TestBatch batch{FAKE_FFMPEG_PATH};
    const std::string look_alike = source(".clip.webm.partial-0.mkv", "write-output\n");
    const std::string clip = source("clip.mp4", "write-output\n");
    EXPECT_EQ(run_job(look_alike, batch),
              std::vector<std::string>{kCompleted + in_dir(".clip.webm.partial-0.webm") + "\n"});
    EXPECT_EQ(run_job(clip, batch),
              std::vector<std::string>{kCompleted + in_dir("clip.webm") + "\n"});
    EXPECT_EQ(run_job(clip, batch),
              std::vector<std::string>{"Skipped existing: " + in_dir("clip.webm") + "\n"});
    EXPECT_EQ(names_in(dir()), (std::set<std::string>{".clip.webm.partial-0.mkv", "clip.mp4",
                                                      ".clip.webm.partial-0.webm", "clip.webm"}));
}

}  // namespace
