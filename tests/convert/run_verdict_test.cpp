// When a run that ffmpeg calls a success is none, and what a person is told
// about a failure. The tails are what ffmpeg prints at "-loglevel level+error"
// (5.1's lines, and 6's and 7's where they differ). A sound run must never be
// failed: the rows without a reason are the sound ones, among them runs whose
// source's name, title, comment, chapter or tags hold every word the verdict
// reads.
#include "convert/job/run_verdict.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "convert/job/own_lines.h"
#include "convert/probe/probe_json.h"
#include "convert/probe/stated_length.h"

namespace {

// These are raw wait statuses as waitpid fills them in on Linux and macOS, not exit codes. The low
// seven bits hold the signal that ended the process, and the next byte holds the exit status when
// there was none.
constexpr int kExitedWith0 = 0;
// 1 << 8 is 256: no signal in the low bits and an exit status of 1 above them. A plain 1 here
// would read as "killed by signal 1".
constexpr int kExitedWith1 = 1 << 8;
// Nothing is shifted here, so the 9 sits in the low bits and reads as the signal itself, which
// gives "ffmpeg was killed by signal 9".
constexpr int kKilled = 9;  // SIGKILL, as the OOM killer sends it

// The source and the staged result that most tails name. The tails must spell both exactly as
// here, since the expected reasons are what is left once the path is cut off: "/v/clip.mp4:
// Input/output error" becomes "Input/output error".
const RunPaths paths{"/v/clip.mp4", "/v/.clip.webm.partial-0"};

// Every run reports 4096 bytes written, of a source that states 6 s; these
// are the facts besides.
constexpr std::uintmax_t kReported = 4096;
// What is measured once a run has ended, apart from ffmpeg's own words. The constants below each
// differ from kWhole in one field, so that a row shows what that one fact does to a given tail.
struct Measured {
    std::uintmax_t stored_bytes;
    bool no_room_left;
    std::optional<double> result_seconds;
};
// All 4096 reported bytes are on the disk, and the result is slightly longer than the 6 s stated,
// as real results are. With exit status 0 no tail may fail such a run.
const Measured kWhole{kReported, false, 6.04};
// The length is absent, not 0: a length of 0 would be a result far short of the 6 s, while an
// absent one proves nothing by itself.
const Measured kUnmeasured{kReported, false, std::nullopt};
// The bytes and the length are still those of a whole run, so this flag needs a failed exit or a
// matching error line beside it before it fails anything.
const Measured kNoRoomLeft{kReported, true, 6.04};
// Half of the 4096 reported bytes are stored. The length stays whole, so a failure in these rows
// comes from the missing bytes and not from a short result.
const Measured kShortOnDisk{2048, false, 6.04};
// 3 s of the stated 6 s, with all bytes stored: the writing went well and the loss lies on the
// source's side.
const Measured kCut{kReported, false, 3.0};

// One row of a table, filled in by position. The last two fields have defaults, so a row can end
// after its reason, but a row that sets the facts must write the paths first, even when they are
// the usual ones. A new field belongs at the end, or the existing rows shift.
struct Case {
    std::string name;
    int wait_status;
    std::vector<std::string> tail;
    std::string reason;  // "" for a whole result
    // The member hides the constant of the same name inside this struct, so the default has to
    // reach for the outer one with "::".
    RunPaths paths = ::paths;
    Measured facts = kWhole;
};

// Turns a row into the facts of a run, asks for the verdict and returns its English reason for the
// caller to compare. On the way it checks that result and reason agree, so the tables need not
// state a result.
std::string reason_of(const Case& c) {
    RunFacts facts;
    facts.wait_status = c.wait_status;
    // As run_to_end keeps them.
    OwnLines own;
    // Lines go in one by one and in the order printed, because some rows spread a single message
    // over several lines, such as an echoed cue or a name with a line break. What belongs together
    // can be told only from the lines before and after.
    for (const std::string& line : c.tail) {
        own.add(line);
    }
    // Read after the last line is in, so that a record still open at the end of the tail, as in
    // the row of the cue that never ends, is judged as such.
    facts.tail = own.lines();
    facts.paths = c.paths;
    facts.reported_bytes = kReported;
    facts.stored_bytes = c.facts.stored_bytes;
    facts.no_room_left = c.facts.no_room_left;
    facts.result_seconds = c.facts.result_seconds;
    // The pair is a start and an end, not a start and a length. With a start of 0 the two look
    // alike; the row with {1.5, 7.5} in the next test tells them apart.
    facts.stated = {0, 6};
    // Set for each row, so the row whose file name contains "moov atom not found" means something:
    // the beginning fits an unfinished recording, and the name alone must still not bring up that
    // reason.
    facts.starts_as_mp4 = true;
    const Verdict verdict = decide_verdict(facts);
    // An empty reason must go with a converted result and a filled one with a failed result. A
    // stopped run has no reason either, but no row here sets the stop, so that third result would
    // rightly show up as a mismatch.
    EXPECT_EQ(verdict.result, verdict.reason.empty() ? JobResult::converted : JobResult::failed)
        << c.name;
    return verdict.reason.english;
}

// Each fact of the record, changed alone from a whole run's: the row names the
// fact, and what it makes of the run.
TEST(RunVerdict, EachFactDecidesItsRow) {
    // The baseline that each row copies. Fields not set here keep the defaults of RunFacts, and
    // the rows lean on them: the first expects a success without setting a wait status, and the
    // text file named .mp4 expects not to be taken for an MP4 without saying so.
    RunFacts whole;
    whole.paths = paths;
    whole.reported_bytes = kReported;
    whole.stored_bytes = kReported;
    // 0.04 s more than the stated 6 s, so the length gives no cause to fail until a row shortens
    // or removes it.
    whole.result_seconds = 6.04;
    whole.stated = {0, 6};
    // Each row holds a function that edits a copy of the whole run. A fact newly added to RunFacts
    // should get a row alone, and further rows with the facts it works together with, as the
    // free-block flag has below.
    const struct {
        const char* fact;
        std::function<void(RunFacts&)> change;
        JobResult result;
        std::string reason;
    } rows[] = {
        {"none: a whole run", [](RunFacts&) {}, JobResult::converted, ""},
        {"exit status 1", [](RunFacts& f) { f.wait_status = kExitedWith1; }, JobResult::failed,
         "ffmpeg exited with status 1"},
        {"signal 9", [](RunFacts& f) { f.wait_status = kKilled; }, JobResult::failed,
         "ffmpeg was killed by signal 9"},
        {"the stop, on a run it cut short",
         [](RunFacts& f) {
             // The signal would make this a failure by itself, as in the row above; with the stop
             // set the run counts as stopped and has no reason. The next row keeps exit status 0,
             // and there the stop no longer matters: a finished result is kept.
             f.stopped = true;
             f.wait_status = kKilled;
         },
         JobResult::stopped, ""},
        {"the stop, after the run succeeded", [](RunFacts& f) { f.stopped = true; },
         JobResult::converted, ""},
        {"the last total_size beyond the bytes on disk", [](RunFacts& f) { f.stored_bytes = 2048; },
         JobResult::failed,
         "the result could not be written (only 2048 of 4096 bytes reached the disk)"},
        {"no total_size reported",
         [](RunFacts& f) {
             // 2048 stored bytes are a shortfall only against a reported count. With no count
             // there is nothing to subtract from, so the run passes, just as it does when the
             // stored size is the missing half of the comparison.
             f.reported_bytes.reset();
             f.stored_bytes = 2048;
         },
         JobResult::converted, ""},
        {"the bytes on disk unknown", [](RunFacts& f) { f.stored_bytes.reset(); },
         JobResult::converted, ""},
        // Not proof of a cut on its own: only with what corroborates it.
        {"no free block", [](RunFacts& f) { f.no_room_left = true; }, JobResult::converted, ""},
        {"no free block, and a short write",
         [](RunFacts& f) {
             // The short write fails the run by itself, as an earlier row shows. The flag changes
             // the blame from "could not be written" to "the disk is full", and the byte counts
             // stay in the brackets.
             f.no_room_left = true;
             f.stored_bytes = 2048;
         },
         JobResult::failed, "the disk is full (only 2048 of 4096 bytes reached the disk)"},
        {"no free block, and an output error",
         [](RunFacts& f) {
             // Neither half fails a run by itself: the flag alone and this same error line alone
             // each have a row that expects a converted result. Together they do, and the words in
             // the brackets come from the error line.
             f.no_room_left = true;
             f.tail = {"[error] Error closing file /v/.clip.webm.partial-0: Input/output error"};
         },
         JobResult::failed, "the disk is full (Input/output error)"},
        {"no free block, and a failed flush",
         [](RunFacts& f) {
             // The flush reports EIO, yet the expected words are those of a full disk. Without the
             // flag the same error keeps its own number and text, as the row near the end of this
             // table shows.
             f.no_room_left = true;
             f.flush_error = std::error_code(EIO, std::generic_category());
         },
         JobResult::failed, "the disk is full (No space left on device)"},
        {"no free block, and a measured length short",
         [](RunFacts& f) {
             // 3 s of 6 s would otherwise be put down to a source that ends early. With no free
             // block, the disk is the likelier cause, and the reason must say so.
             f.no_room_left = true;
             f.result_seconds = 3.0;
         },
         JobResult::failed, "the disk is full (No space left on device)"},
        {"no free block, and no measured length",
         [](RunFacts& f) {
             // A result that cannot be measured passes by itself. Here nothing remains to show
             // that the result is whole on a disk without room, so the doubt goes against the run.
             f.no_room_left = true;
             f.result_seconds.reset();
         },
         JobResult::failed, "the disk is full (No space left on device)"},
        {"an output error alone",
         [](RunFacts& f) {
             // The same line as in the row with no free block, now with whole facts beside it: an
             // error line explains a failure that the facts establish, and does not create one.
             f.tail = {"[error] Error closing file /v/.clip.webm.partial-0: Input/output error"};
         },
         JobResult::converted, ""},
        {"a measured length short of the stated one", [](RunFacts& f) { f.result_seconds = 3.0; },
         JobResult::failed, "the source ends early: 3.00 s of 6.00 s converted"},
        {"no measured length", [](RunFacts& f) { f.result_seconds.reset(); }, JobResult::converted,
         ""},
        {"no stated length",
         [](RunFacts& f) {
             // With neither start nor end stated, 3 s cannot be called short, so the run passes.
             f.stated = {};
             f.result_seconds = 3.0;
         },
         JobResult::converted, ""},
        {"a stated start: the result ends at start plus its length",
         [](RunFacts& f) {
             // The expected length is 7.5 - 1.5 = 6 s, which the 6.04 s result covers. Comparing
             // the result with 7.5 directly would wrongly fail each source that starts late.
             f.stated = {1.5, 7.5};
         },
         JobResult::converted, ""},
        {"an MP4's beginning, and no index",
         [](RunFacts& f) {
             // Three things are set together: a failed exit, a file that begins as an MP4, and the
             // demuxer's line. The row after this one leaves out the second and gets the general
             // reason from the last line instead.
             f.wait_status = kExitedWith1;
             f.starts_as_mp4 = true;
             f.tail = {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] [error] moov atom not found",
                       "[error] /v/clip.mp4: Invalid data found when processing input"};
         },
         JobResult::failed,
         "the recording was never finished: its index is missing (moov atom not found)"},
        {"no MP4's beginning (a text file named .mp4), and no index",
         [](RunFacts& f) {
             // The tail is the one of the row above, word for word. Only the beginning of the file
             // differs, so telling someone that a recording was never finished must depend on that
             // and not on ffmpeg's line or the .mp4 name.
             f.wait_status = kExitedWith1;
             f.tail = {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] [error] moov atom not found",
                       "[error] /v/clip.mp4: Invalid data found when processing input"};
         },
         JobResult::failed, "Invalid data found when processing input"},
        {"a flush that failed",
         [](RunFacts& f) { f.flush_error = std::error_code(EIO, std::generic_category()); },
         JobResult::failed,
         "the result could not be written to the disk ([Errno 5] Input/output error)"},
        {"a flush that found the disk full",
         [](RunFacts& f) { f.flush_error = std::error_code(ENOSPC, std::generic_category()); },
         JobResult::failed, "the disk is full (No space left on device)"},
    };
    // A fresh copy for each row, since the functions edit what they are given; a shared record
    // would carry one row's change into the next.
    for (const auto& row : rows) {
        RunFacts facts = whole;
        row.change(facts);
        const Verdict verdict = decide_verdict(facts);
        // The result is checked apart from the reason because an empty reason fits both a
        // converted and a stopped run.
        EXPECT_EQ(verdict.result, row.result) << row.fact;
        EXPECT_EQ(verdict.reason.english, row.reason) << row.fact;
    }
}

// Pairs ffmpeg's lines with facts. The lines are given as kept from the log, with the level mark
// in brackets that "-loglevel level+error" adds; an unmarked line or a warning must not count as
// an error. Where the exit status is 0, the facts in the last column decide whether the run
// failed, and the lines decide only how the failure is worded.
TEST(RunVerdict, ReadsOnlyFfmpegsOwnDiagnostics) {
    // How a reason is worded: a line that names the source or the result loses everything up to
    // the end of that path, so "Error closing file /v/.clip.webm.partial-0: Input/output error"
    // leaves "Input/output error". A line without the path loses only its marks and keeps the
    // rest, as "av_interleaved_write_frame(): File too large" does. "Conversion failed!" says
    // nothing useful, so an earlier line or the exit status is used in its place.
    const std::vector<Case> cases = {
        {"a whole run, which prints nothing at this level", kExitedWith0, {}, ""},
        {"damaged frames in a whole recording",
         kExitedWith0,
         {"[h264 @ 0x55d0c1a2b3c0] [error] error while decoding MB 3 4, bytestream -5",
          "[error] Error while decoding stream #0:1: Invalid data found when processing input"},
         ""},
        // Whether that lost anything is for the result's length to tell.
        {"a demuxer that stops on damaged data",
         kExitedWith0,
         {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5] [error] stream 1, offset 0x7b23: partial file",
          "[error] /v/clip.mp4: Invalid data found when processing input"},
         ""},
        {"a line that is not marked as ffmpeg's error",
         kExitedWith0,
         {"Error closing file /v/.clip.webm.partial-0: No space left on device",
          "[warning] av_interleaved_write_frame(): No space left on device"},
         ""},
        {"the disk fills while writing the trailer",
         kExitedWith0,
         {"[error] Error writing trailer of /v/.clip.webm.partial-0: No space left on device",
          "[error] Error closing file /v/.clip.webm.partial-0: No space left on device"},
         "the disk is full (No space left on device)",
         paths,
         kNoRoomLeft},
        {"the disk fills while writing packets",
         kExitedWith1,
         {"[error] av_interleaved_write_frame(): No space left on device",
          "[error] Conversion failed!"},
         "the disk is full (av_interleaved_write_frame(): No space left on device)"},
        {"a quota, at the trailer",
         kExitedWith0,
         {"[error] Error writing trailer of /v/.clip.webm.partial-0: Disk quota exceeded"},
         "the disk is full (Disk quota exceeded)",
         paths,
         kShortOnDisk},
        {"a quota, in macOS's words",
         kExitedWith0,
         {"[error] Error writing trailer of /v/.clip.webm.partial-0: Disc quota exceeded"},
         "the disk is full (Disc quota exceeded)",
         paths,
         kShortOnDisk},
        {"a network share that fails the close",
         kExitedWith0,
         {"[error] Error closing file /v/.clip.webm.partial-0: Input/output error"},
         "the result could not be written (Input/output error)",
         paths,
         kShortOnDisk},
        {"a FAT32 stick's 4 GiB limit",
         kExitedWith1,
         {"[error] av_interleaved_write_frame(): File too large", "[error] Conversion failed!"},
         "the result could not be written (av_interleaved_write_frame(): File too large)"},
        {"the result cannot be opened",
         kExitedWith1,
         {"[error] /v/.clip.webm.partial-0: Permission denied"},
         "the result could not be written (Permission denied)"},
        {"ffmpeg 7 at the trailer",
         kExitedWith0,
         {"[out#0/webm @ 0x55d0c1a2b3c0] [error] Error writing trailer: No space left on device"},
         "the disk is full (Error writing trailer: No space left on device)",
         paths,
         kNoRoomLeft},
        {"a pulled USB stick",
         kExitedWith0,
         {"[matroska,webm @ 0x5] [error] Read error", "[error] /v/clip.mp4: Input/output error",
          "[error] /v/clip.mp4: Input/output error"},
         "the source could not be read (Input/output error)",
         paths,
         kCut},
        {"a dropped network share",
         kExitedWith0,
         {"[error] /v/clip.mp4: Transport endpoint is not connected"},
         "the source could not be read (Transport endpoint is not connected)",
         paths,
         kCut},
        {"a pulled USB stick, ffmpeg 7",
         kExitedWith0,
         {"[in#0/matroska,webm @ 0x55] [error] Error during demuxing: Input/output error"},
         "the source could not be read (Error during demuxing: Input/output error)",
         paths,
         kCut},
        {"a source unreadable from the start",
         kExitedWith1,
         {"[error] /v/clip.mp4: Input/output error"},
         "the source could not be read (Input/output error)"},
        {"killed by the OOM killer after a damaged frame",
         kKilled,
         {"[mpeg2video @ 0x5] [error] ac-tex damaged at 12 13",
          "[error] /v/clip.mp4: corrupt decoded frame in stream 0"},
         "ffmpeg was killed by signal 9"},
        {"killed after the disk filled",
         kKilled,
         {"[error] av_interleaved_write_frame(): No space left on device"},
         "ffmpeg was killed by signal 9"},
        {"not a video, the path not repeated",
         kExitedWith1,
         {"[error] /v/clip.mp4: Invalid data found when processing input"},
         "Invalid data found when processing input"},
        {"an encoder that refuses the layout",
         kExitedWith1,
         {"[libopus @ 0x5] [error] Invalid channel layout 5.1(side) for specified mapping family "
          "-1.",
          "[error] Error initializing output stream 0:1 -- Error while opening encoder for output "
          "stream #0:1 - maybe incorrect parameters such as bit_rate, rate, width or height",
          "[error] Conversion failed!"},
         "Invalid channel layout 5.1(side) for specified mapping family -1."},
        {"a failure that says nothing", kExitedWith1, {}, "ffmpeg exited with status 1"},
        {"a failed run whose result fell short on disk, with no words about it",
         kExitedWith1,
         {"[error] Conversion failed!"},
         "the result could not be written (only 2048 of 4096 bytes reached the disk)",
         paths,
         kShortOnDisk},
        // An MP4 whose film track holds no packets.
        {"a source with nothing to decode, in ffmpeg's words about its filters",
         kExitedWith1,
         {"[fatal] Error marking filters as finished"},
         "the source is damaged (Error marking filters as finished)"},
        // A phone's recording cut off before it wrote its index.
        {"a recording never finished",
         kExitedWith1,
         {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] [error] moov atom not found",
          "[error] /v/clip.mp4: Invalid data found when processing input"},
         "the recording was never finished: its index is missing (moov atom not found)"},
        {"a name that says the index is missing is no missing index",
         kExitedWith1,
         {"[error] /v/moov atom not found.mp4: Invalid data found when processing input"},
         "Invalid data found when processing input",
         {"/v/moov atom not found.mp4", "/v/.moov atom not found.webm.partial-0"}},
        // A later line that names the second half of a name with a line break
        // (not at its start) is a line of its own.
        {"an error line that names a line-broken source's second half",
         kExitedWith1,
         {"[warning] /v/a", "b.mp4: corrupt decoded frame in stream 0",
          "[error] Input b.mp4 holds nothing to decode: Invalid data found when processing input"},
         "Input b.mp4 holds nothing to decode: Invalid data found when processing input",
         {"/v/a\nb.mp4", "/v/.a\nb.webm.partial-0"}},
        {"a log line that is not UTF-8",
         kExitedWith1,
         {"[error] Unknown tag \xff\xfe"},
         "Unknown tag \uFFFD\uFFFD"},
        {"a fatal error",
         kExitedWith1,
         {"[fatal] Error opening output files: Invalid argument"},
         "Error opening output files: Invalid argument"},
        {"the system's words come after the last colon of a path that holds one",
         kExitedWith1,
         {"[error] Error writing trailer of /v/a: b/.c.webm.partial-0: No space left on device"},
         "the disk is full (No space left on device)",
         {"/v/a: b/c.mp4", "/v/a: b/.c.webm.partial-0"}},
        // Facts alone decide, and the words only explain.
        {"every error line, and nothing wrong",
         kExitedWith0,
         {"[error] Error writing trailer of /v/.clip.webm.partial-0: No space left on device",
          "[out#0/webm @ 0x1] [error] Error writing trailer: No space left on device",
          "[error] /v/clip.mp4: Input/output error",
          "[in#0/mov @ 0x1] [error] Error during demuxing: Input/output error",
          "[fatal] Conversion failed!"},
         ""},
        // No free block is no proof: some file systems always report none.
        {"no room left, and nothing else wrong", kExitedWith0, {}, "", paths, kNoRoomLeft},
        {"fewer bytes on the disk than ffmpeg wrote, and no words",
         kExitedWith0,
         {},
         "the result could not be written (only 2048 of 4096 bytes reached the disk)",
         paths,
         kShortOnDisk},
        {"a cut, and no words",
         kExitedWith0,
         {},
         "the source ends early: 3.00 s of 6.00 s converted",
         paths,
         kCut},
        {"a result that could not be measured is no cut",
         kExitedWith0,
         {"[error] /v/clip.mp4: Input/output error"},
         "",
         paths,
         kUnmeasured},
        // A cue ffmpeg cannot recode is echoed raw, line breaks and all.
        {"an echoed cue that holds ffmpeg's lines and its record's end",
         kExitedWith1,
         {"[srt @ 0x5] [error] Unable to recode subtitle event \"one",
          "[error] Error writing trailer of /v/.clip.webm.partial-0: No space left on device\" "
          "from GB18030 to UTF-8",
          "[error] /v/clip.mp4: Input/output error",
          "[in#0 @ 0x1] [error] Error during demuxing: Input/output error",
          "two\" from GB18030 to UTF-8",
          "[error] /v/clip.mp4: Invalid data found when processing input"},
         "Invalid data found when processing input"},
        {"an echoed cue whose record never ends",
         kExitedWith1,
         {"[error] /v/clip.mp4: Invalid data found when processing input",
          "[srt @ 0x5] [error] Unable to recode subtitle event \"one",
          "[error] Error writing trailer of /v/.clip.webm.partial-0: No space left on device"},
         "Invalid data found when processing input"},
        {"a source's name that holds a line break and an error line",
         kExitedWith1,
         {"[error] /v/a",
          "[error] Error writing trailer of x: No space left on device.mp4: "
          "Invalid data found when processing input"},
         "Invalid data found when processing input",
         {"/v/a\n[error] Error writing trailer of x: No space left on device.mp4",
          "/v/.a\n[error] Error writing trailer of x: No space left on device.webm.partial-0"}},
    };
    // The checks do not stop at the first mismatch, and each prints its row's name, so one run of
    // the test shows all rows that a change affects.
    for (const Case& c : cases) {
        EXPECT_EQ(reason_of(c), c.reason) << c.name;
    }
    // What a failing disk, USB stick or network share returns, in Linux's and
    // macOS's words.
    for (const char* words :
         {"Input/output error", "No such device", "No such device or address",
          "Device not configured", "Stale file handle", "Stale NFS file handle",
          "Transport endpoint is not connected", "Socket is not connected", "Connection timed out",
          "Operation timed out", "Connection reset by peer", "Host is down", "No medium found"}) {
        // The row is built in place, with its words as the name; its own reason stays empty
        // because the expected text is put together below from the same words. The exit status is
        // 0 and kCut supplies the failure, so what is tested is the blame: with words missing from
        // the known list, the verdict would say that the source ends early.
        EXPECT_EQ(reason_of({words,
                             kExitedWith0,
                             {"[error] /v/clip.mp4: " + std::string(words)},
                             "",
                             paths,
                             kCut}),
                  "the source could not be read (" + std::string(words) + ")")
            << words;
    }
}

// A damaged source that converts keeps its result, with a note of how much of
// it could not be read.
TEST(RunVerdict, NotesTheDamageOfASourceThatConverts) {
    // Left without paths, byte counts and lengths, so nothing here can fail the run and what
    // remains to be seen is its notes.
    RunFacts facts;
    // The second line names stream #0:0, which is the film stream set below. That is what ties the
    // damage to the pictures; the same line about #0:2 gives no note at the end of this test.
    facts.tail = {"[h264 @ 0x5] [error] error while decoding MB 3 4, bytestream -5",
                  "[error] Error while decoding stream #0:0: Invalid data found when processing "
                  "input"};
    // 100 stated less 92 reported makes the 8 lost pictures that the note names.
    facts.reported_frames = 92;
    facts.stated_frames = 100;
    facts.film_stream = 0;
    Verdict verdict = decide_verdict(facts);
    EXPECT_EQ(verdict.result, JobResult::converted);
    // An ASSERT and not an EXPECT, since the next lines read notes[0], which does not exist when
    // the list is empty.
    ASSERT_EQ(verdict.notes.size(), 1U);
    EXPECT_EQ(verdict.notes[0].english,
              "The source is damaged: 8 of its 100 pictures could not be read, and the result "
              "holds the rest");
    // The note is written out in both languages, so a change of its wording or of its numbers has
    // to be made in each.
    EXPECT_EQ(verdict.notes[0].chinese,
              "源文件已损坏：共 100 帧中有 8 帧无法读取，结果包含其余部分");

    // 0 stands for "no count stated". Subtracting would give 0 - 92, so the note must leave the
    // numbers out, while the decoding error still earns a note.
    facts.stated_frames = 0;
    verdict = decide_verdict(facts);
    ASSERT_EQ(verdict.notes.size(), 1U);
    EXPECT_EQ(verdict.notes[0].english,
              "The source is damaged: some of it could not be read, and the result holds the rest");

    // ffmpeg 6 and later name the stream in the line's context.
    facts.tail = {
        "[vist#0:0/h264 @ 0x5] [error] Decoding error: Invalid data found when "
        "processing input"};
    // The frame count is still 0 here, so this note rests on the error line alone, with the stream
    // read from "vist#0:0" instead of "#0:0" in the text.
    EXPECT_EQ(decide_verdict(facts).notes.size(), 1U);

    // A decoder that conceals what it cannot decode, and a demuxer that skips
    // what it cannot read, say so only in their own lines: those count where
    // fewer pictures came out than the source states, and not otherwise (a
    // cue that ffmpeg echoes could hold the same words).
    facts.film_codec = "h264";
    // The names as they stand in the brackets of a log line, before the "@": the film's decoder
    // and the source's demuxer. A line from one of these two can speak for lost pictures.
    facts.source_format = "matroska,webm";
    // Stated again after the 0 above, because these lines count only against a known number of
    // pictures.
    facts.stated_frames = 100;
    for (const char* line :
         {"[h264 @ 0x5] [error] reference picture missing during reorder",
          "[matroska,webm @ 0x5] [error] Element at 0x229d ending at 0x3cfb exceeds containing "
          "master element ending at 0x28ac"}) {
        facts.tail = {line};
        // 100 - 86 = 14 pictures missing, the number that the note must start with.
        facts.reported_frames = 86;
        verdict = decide_verdict(facts);
        ASSERT_EQ(verdict.notes.size(), 1U) << line;
        EXPECT_TRUE(verdict.notes[0].english.starts_with("The source is damaged: 14 of its 100"))
            << verdict.notes[0].english;
        // The line stays and the shortfall goes: with all 100 pictures out, the same words must
        // give no note.
        facts.reported_frames = 100;
        EXPECT_TRUE(decide_verdict(facts).notes.empty()) << line;
    }
    // Back to 14 missing pictures, so that the sound decoder's line is the one thing that can
    // withhold the note. Its "aac" is neither the film's codec nor the source's format.
    facts.reported_frames = 86;
    facts.tail = {"[aac @ 0x5] [error] Input buffer exhausted before END element found"};
    EXPECT_TRUE(decide_verdict(facts).notes.empty());

    // A warning is no damage, nor is a subtitle cue that could not be read,
    // and a run that read everything has no note.
    for (const char* line :
         {"[warning] /v/clip.mp4: Error while decoding stream #0:0 in its name",
          "[error] Error while decoding stream #0:2: Invalid data found when processing input",
          "[sist#0:2/mov_text @ 0x5] [error] Decoding error: Invalid data found when processing "
          "input"}) {
        // The reported count is still 86 of 100, so each of these lines must be turned down for
        // what it is (a warning, or stream 2) and not because no pictures are missing.
        facts.tail = {line};
        EXPECT_TRUE(decide_verdict(facts).notes.empty()) << line;
    }
}

// Each word the verdict reads, and each word it once read, in the source's
// name and folder (and so in the staged result's), its title, comment,
// chapter and tags, in every line ffmpeg prints them in at any level: none
// fails the run, and none changes the reason of one that fails.
TEST(RunVerdict, NoNameOrTagChangesTheVerdict) {
    // Whole system messages, beginnings of ffmpeg's lines, its marks in brackets, and everyday
    // words that contain others, such as "Mirror" and "Horror" with their "ror". A word that the
    // verdict newly searches for belongs in this list too.
    const std::vector<std::string> phrases = {"No space left on device",
                                              "Disk quota exceeded",
                                              "Disc quota exceeded",
                                              "File too large",
                                              "Input/output error",
                                              "Transport endpoint is not connected",
                                              "Stale file handle",
                                              "av_interleaved_write_frame(): ",
                                              "Error writing trailer of ",
                                              "Error closing file ",
                                              "Error muxing a packet",
                                              "Error submitting a packet to the muxer",
                                              "Conversion failed!",
                                              "Error initializing output stream",
                                              "[error] ",
                                              "[out#0/webm @ 0x1] [error] ",
                                              "[in#0/mov @ 0x1] [error] ",
                                              "Read error",
                                              "partial file",
                                              "File ended prematurely",
                                              "Invalid data found when processing input",
                                              "End of file",
                                              "Mirror",
                                              "Horror",
                                              "Error handling",
                                              "corrupt",
                                              "truncated",
                                              "missing"};
    // Each phrase is run twice: through a run that succeeds, which must stay a success, and
    // through one that fails, whose reason must not take up the phrase.
    for (const std::string& phrase : phrases) {
        // The phrase stands in the folder and in the file name, so cutting off the file name alone
        // would leave one behind. Phrases with a slash, such as "Input/output error", add a folder
        // level, which does no harm because the path is just text here.
        const std::string input = "/v/" + phrase + "/How to fix " + phrase + ".mp4";
        // The staged result lies in the source's folder, with a dot before its name and
        // ".webm.partial-0" in place of ".mp4". It therefore carries the phrase twice as well.
        const RunPaths named{input, "/v/" + phrase + "/.How to fix " + phrase + ".webm.partial-0"};
        // Info and warning lines only, plus one continuation line that has no mark at all, as a
        // comment with a line break prints it. No line is an error, even where the phrase itself
        // reads "[error] ".
        const std::vector<std::string> printed = {
            "[info] Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '" + input + "':",
            "[info]     title           : Fixing '" + phrase + "' on a dying USB stick",
            "[info]     comment         : " + phrase,
            "                           : " + phrase,
            "[info]     Chapter #0:0: start 0.000000, end 1.000000",
            "[info]       title           : " + phrase,
            "[warning] " + input + ": corrupt decoded frame in stream 0",
            "[info] Output #0, webm, to '" + named.output + "':",
            "[info]       handler_name    : " + phrase,
        };
        // The facts default to kWhole, so a reason here could come only from the phrase.
        EXPECT_EQ(reason_of({phrase, kExitedWith0, printed, "", named}), "") << phrase;

        std::vector<std::string> failing = printed;
        // The one true error, placed last. Its path holds the phrase as well, so the reason is
        // right only if the whole path is cut off before the words are read, including a path that
        // contains ": " or "[error] ".
        failing.push_back("[error] " + input + ": Invalid data found when processing input");
        EXPECT_EQ(reason_of({phrase, kExitedWith1, failing, "", named}),
                  "Invalid data found when processing input")
            << phrase;
    }
}

// What the source states, as the reader answers for real files
// (trimmed to the fields read here), against the result's own length.
TEST(RunVerdict, FailsAResultShorterThanItsSourceStates) {
    // Each row gives the reader's answer, the result's length in seconds and the expected reason.
    // The slack is a fixed half second and not a share of the length: 6.0 - 5.5 = 0.5 passes and
    // 6.0 - 5.45 = 0.55 fails, while a two-hour film may not lose even 1 s.
    const struct {
        const char* name;
        // Which figure counts depends on the format. The AVI's 151 frames at 25 a second give 6.04
        // s and outweigh its 3.6 s duration, while the MP4's 150 frames would give 6 s and must
        // yield to 4.7 s. In the Matroska row that starts late, 5.5 is an end, so about 5.5 - 1.5
        // = 4 s are expected.
        const char* probe;
        double result;
        // The stated length in the text shows which figure was chosen. In the held-frame rows it
        // is 2.00 s: 50 pictures with the last at 1.96 s are 1.96 / 49 = 0.04 s apart, and 1.96 +
        // 0.04 = 2.00. The 8 s duration and the 6.25 frame rate must not be used there.
        std::string reason;
    } cases[] = {
        {"whole",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.000000,
             "duration": 6.000000, "frames": 150, "frame_rate": 25}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": 0.000000,
             "duration": 6.000000})",
         6.041, ""},
        {"nothing stated", R"({"streams": [{"index": 0, "type": "video"}]})", 1.0, ""},
        {"a container that overstates a little",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 10.0})",
         9.6, ""},
        {"a container that states more than the tolerance",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 10.0})",
         9.4, "the source ends early: 9.40 s of 10.00 s converted"},
        {"Matroska starting at 1.5 s: its ends are stated from 0",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 1.500000,
             "duration_tag": 5.5}],
             "format": "matroska,webm", "start_time": 1.477000,
             "duration": 5.500000})",
         4.048, ""},
        {"a TV recording at 10 hours: its duration is reckoned from its start",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 36001.400000,
             "duration": 4.000000}],
             "format": "mpegts", "start_time": 36001.376778,
             "duration": 4.023222})",
         4.047, ""},
        {"timestamps that wrapped, read as starting before 0",
         R"({"streams": [{"index": 0, "type": "video", "start_time": -0.317689,
             "duration": 4.000000}],
             "format": "mpegts", "start_time": -0.340911,
             "duration": 4.023222})",
         4.047, ""},
        {"an AVI whose index is gone: its header still counts 151 frames",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.000000,
             "duration": 3.600000, "frames": 151, "frame_rate": 25}],
             "format": "avi", "start_time": 0.000000, "duration": 3.600000})",
         3.007, "the source ends early: 3.01 s of 6.04 s converted"},
        {"an MP4's count takes in what an edit list leaves out",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.000000,
             "duration": 4.700000, "frames": 150, "frame_rate": 25}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 4.700000})",
         4.687, ""},
        {"a Matroska container that overstates while its tracks do not",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.023000,
             "duration_tag": 2.023}],
             "format": "matroska,webm", "duration": 4.023000})",
         2.047, ""},
        {"a second, smaller camera angle that runs longer, which is not converted",
         R"({"streams": [{"index": 0, "type": "video", "width": 1920, "height": 1080,
             "start_time": 0.000000, "duration": 2.000000}, {"index": 1,
             "type": "video", "width": 640, "height": 360, "start_time": 0.000000,
             "duration": 3.000000}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 3.000000})",
         2.007, ""},
        {"mkvmerge's track length",
         R"({"streams": [{"index": 0, "type": "video",
             "duration_tag": 6.023}],
             "format": "matroska,webm", "duration": 6.023000})",
         3.127, "the source ends early: 3.13 s of 6.02 s converted"},
        {"sound alone",
         R"({"streams": [{"index": 0, "type": "audio", "duration": 6.000000},
             {"index": 1, "type": "audio", "duration": 4.000000}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 6.000000})",
         4.02, "the source ends early: 4.02 s of 6.00 s converted"},
        {"sound alone, where ffmpeg chooses the tracks and the container states nothing",
         R"({"streams": [{"index": 0, "type": "audio", "duration": 6.0}], "format": "ogg"})", 4.02,
         "the source ends early: 4.02 s of 6.00 s converted"},
        {"a held last frame: the film's pictures end a frame after the last starts",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.0, "duration": 8.0,
             "frames": 50, "index_entries": 50, "last_index_time": 1.96, "frame_rate": 6.25}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 8.0})",
         2.0, ""},
        {"a held last frame, cut: the index still states every frame",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 0.0, "duration": 8.0,
             "frames": 50, "index_entries": 50, "last_index_time": 1.96, "frame_rate": 6.25}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 8.0})",
         1.2, "the source ends early: 1.20 s of 2.00 s converted"},
        {"half a second short, the most a container may overstate",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 6.0})",
         5.5, ""},
        {"a little more than half a second short",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 6.0})",
         5.45, "the source ends early: 5.45 s of 6.00 s converted"},
        {"a video that starts 1 s after the container: it ends at its own start and duration",
         R"({"streams": [{"index": 0, "type": "video", "start_time": 1.000000,
             "duration": 5.000000}],
             "format": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": 0.000000,
             "duration": 6.000000})",
         5.2, "the source ends early: 5.20 s of 6.00 s converted"},
        {"a two-hour film that lost 144 s",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 7200.000000})",
         7056, "the source ends early: 7056.00 s of 7200.00 s converted"},
        {"a two-hour film that lost one second",
         R"({"streams": [{"index": 0, "type": "video"}],
             "format": "flv", "duration": 7200.000000})",
         7199, "the source ends early: 7199.00 s of 7200.00 s converted"},
    };
    for (const auto& c : cases) {
        // The text goes through the real parser and then the real length rules, so a row covers
        // the way from the reader's answer to the verdict and not the comparison alone.
        const std::optional<SourceProbe> probe = parse_source_probe(c.probe);
        // Stops the test here if a row's JSON cannot be parsed, because the next step dereferences
        // the optional; the rows after it are then not run.
        ASSERT_TRUE(probe) << c.name;
        // New for each row, with only the stated range and the measured length filled in, so the
        // length is the one ground on which a row can fail.
        RunFacts facts;
        facts.stated = stated_length(*probe);
        facts.result_seconds = c.result;
        // Lengths in the reason are rounded to two decimals, so 3.007 is expected as "3.01 s" and
        // 3.127 as "3.13 s". An empty reason means that the result was accepted.
        EXPECT_EQ(decide_verdict(facts).reason.english, c.reason) << c.name;
    }
}

}  // namespace
