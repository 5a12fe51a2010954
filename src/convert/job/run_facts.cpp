#include "convert/job/run_facts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/probe/result_length.h"

namespace {

void read_disk(const std::string& path, RunFacts& facts) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        facts.stored_bytes = static_cast<std::uintmax_t>(status.st_size);
    }
    struct statvfs space;
    if (::statvfs(path.c_str(), &space) == 0) {
        const fsblkcnt_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
        facts.no_room_left = blocks == 0;
    }
}

}  // namespace

bool RunFacts::exited_with_success() const {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

RunFacts gather_run_facts(const EncoderRun& run, bool stopped, const RunPaths& paths,
                          const EncoderPlan& plan, SourceReader& reader, StagedResult& staged) {
    RunFacts facts;
    facts.wait_status = run.wait_status;
    facts.stopped = stopped;
    facts.reported_bytes = run.reported_bytes;
    facts.tail = run.tail;
    facts.paths = paths;
    facts.stated = plan.length;
    if (stopped && !facts.exited_with_success()) {
        return facts;
    }
    read_disk(paths.output, facts);
    if (!facts.exited_with_success()) {
        return facts;
    }
    // A result is measured whatever the batch is told meanwhile: a run that
    // succeeded before the stop reached it is judged as any other.
    // Without a stated length a measure can only corroborate a disk that
    // reads full.
    if (plan.length.known() || facts.no_room_left) {
        facts.result_seconds = result_length(paths.output, reader);
    }
    // A full disk, or a failing one, may report it only when the data is
    // flushed.
    try {
        staged.flush();
    } catch (const std::system_error& error) {
        facts.flush_error = error.code();
    }
    return facts;
}
