#include "convert/job/run_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <string_view>

#include "convert/io/unique_fd.h"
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

// The film's pictures as the source states them: counted by its index or
// header, else its stated length at its frame rate.
long long stated_pictures(const SourceProbe* probe, const StatedLength& length) {
    if (probe == nullptr || !probe->video) {
        return 0;
    }
    const ProbedStream& film = probe->streams[*probe->video];
    if (film.frames > 0) {
        return std::llround(film.frames);
    }
    return length.known() && film.frame_rate > 0 ? std::llround(length.seconds() * film.frame_rate)
                                                 : 0;
}

bool starts_as_mp4(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    std::array<char, 8> head{};
    if (!fd ||
        ::pread(fd.get(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
        return false;
    }
    const std::string_view type(head.data() + 4, 4);
    return type == "ftyp" || type == "wide" || type == "mdat";
}

}  // namespace

bool RunFacts::exited_with_success() const {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

RunFacts gather_run_facts(const EncoderRun& run, bool stopped, const RunPaths& paths,
                          const SourceProbe* probe, const EncoderPlan& plan, SourceReader& reader,
                          StagedResult& staged) {
    RunFacts facts;
    facts.wait_status = run.wait_status;
    facts.stopped = stopped;
    facts.reported_bytes = run.reported_bytes;
    facts.reported_frames = run.reported_frames;
    facts.stated_frames = stated_pictures(probe, plan.length);
    if (probe != nullptr && probe->video) {
        facts.film_stream = probe->streams[*probe->video].index;
        facts.film_codec = probe->streams[*probe->video].codec;
    }
    if (probe != nullptr) {
        facts.source_format = probe->format_name;
    }
    facts.tail = run.tail;
    facts.paths = paths;
    facts.stated = plan.length;
    if (stopped && !facts.exited_with_success()) {
        return facts;
    }
    read_disk(paths.output, facts);
    if (!facts.exited_with_success()) {
        facts.starts_as_mp4 = starts_as_mp4(paths.input);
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
