// Figure 7's batch: runs encoder vectors, at most POOL at once, each admitted
// through the engine's AdmissionGate with the engine's estimate, and reports
// the peak of the encoders' summed RSS and the wall time.
//
//   memory_batch POOL PATH WIDTH HEIGHT DEPTH VECTOR...
//
// PATH is plain, zscale, hdr_tonemap or deinterlace; every VECTOR file holds
// one encoder's arguments, program name first, NUL after each. The machine's
// memory is taken from VC_MEMORY_BYTES, read here only, so that an 8 GB
// machine can be played on a larger one; unset, the batch has no budget.
// The summed RSS is sampled in this process every 50 ms from /proc: no
// program is started to watch.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch/admission.h"
#include "convert/batch/encoder_memory.h"
#include "convert/batch/memory_budget.h"
#include "convert/batch/pool_size.h"

extern char** environ;

namespace {

std::vector<std::string> read_vector(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

pid_t spawn(std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return -1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// Resident pages of a running process, from its statm; 0 once it is gone.
std::uint64_t resident_kib(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

std::optional<FilterPath> path_named(const std::string& name) {
    if (name == "plain") {
        return FilterPath::plain;
    }
    if (name == "zscale") {
        return FilterPath::zscale;
    }
    if (name == "hdr_tonemap") {
        return FilterPath::hdr_tonemap;
    }
    if (name == "deinterlace") {
        return FilterPath::deinterlace;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<FilterPath> path = argc > 6 ? path_named(argv[2]) : std::nullopt;
    if (!path) {
        std::fprintf(stderr, "usage: %s POOL PATH WIDTH HEIGHT DEPTH VECTOR...\n", argv[0]);
        return 2;
    }
    const std::size_t pool = std::strtoul(argv[1], nullptr, 10);
    const std::uint64_t estimate =
        encoder_peak_memory(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), *path,
                            logical_processors().value_or(1));
    std::optional<std::uint64_t> budget;
    if (const char* memory = std::getenv("VC_MEMORY_BYTES")) {
        budget = memory_budget(std::strtoull(memory, nullptr, 10));
    }
    AdmissionGate gate(budget, pool);

    std::mutex mutex;
    std::set<pid_t> running;
    std::size_t most_running = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const std::size_t jobs = static_cast<std::size_t>(argc) - 6;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < std::min(pool, jobs); ++w) {
        workers.emplace_back([&] {
            for (std::size_t job = next++; job < jobs; job = next++) {
                std::vector<std::string> arguments = read_vector(argv[6 + job]);
                gate.acquire(estimate);
                const pid_t child = spawn(arguments);
                if (child > 0) {
                    const std::lock_guard lock(mutex);
                    running.insert(child);
                    most_running = std::max(most_running, running.size());
                }
                int status = 1;
                if (child <= 0 || waitpid(child, &status, 0) != child || status != 0) {
                    failed = true;
                }
                {
                    const std::lock_guard lock(mutex);
                    running.erase(child);
                }
                gate.release(estimate);
            }
        });
    }
    std::atomic<bool> done{false};
    std::uint64_t peak_sum_kib = 0;
    std::thread sampler([&] {
        while (!done) {
            std::vector<pid_t> pids;
            {
                const std::lock_guard lock(mutex);
                pids.assign(running.begin(), running.end());
            }
            std::uint64_t sum = 0;
            for (const pid_t pid : pids) {
                sum += resident_kib(pid);
            }
            peak_sum_kib = std::max(peak_sum_kib, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    done = true;
    sampler.join();
    // An empty budget_bytes= line: no budget.
    std::printf(
        "budget_bytes=%s\nestimate_bytes=%llu\nmost_running=%zu\npeak_summed_rss_kib=%llu\n"
        "wall_s=%.3f\n",
        budget ? std::to_string(*budget).c_str() : "", static_cast<unsigned long long>(estimate),
        most_running, static_cast<unsigned long long>(peak_sum_kib), wall.count());
    return failed ? 1 : 0;
}
