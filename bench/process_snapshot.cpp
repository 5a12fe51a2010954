#include "process_snapshot.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

int count_entries(const std::string& directory) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// Walks every /proc/PID/stat: a child that has exited but was never waited for
// shows the state 'Z' there and holds its slot until its parent reaps it.
void count_children(pid_t parent, int& children, int& zombies) {
    children = 0;
    zombies = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // The command name in parentheses may hold blanks: fields follow its last ')'.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) {
            ++children;
            zombies += state == 'Z' ? 1 : 0;
        }
    }
    closedir(proc);
}

}  // namespace

long status_field_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

ProcessSnapshot ProcessSnapshot::of(pid_t pid) {
    ProcessSnapshot snapshot;
    const std::string proc = "/proc/" + std::to_string(pid);
    snapshot.rss_kib = status_field_kib(pid, "VmRSS");
    snapshot.peak_rss_kib = status_field_kib(pid, "VmHWM");
    // Listing our own fd directory opens one descriptor that is not ours to count.
    snapshot.open_fds = count_entries(proc + "/fd") - (pid == getpid() ? 1 : 0);
    snapshot.threads = count_entries(proc + "/task");
    count_children(pid, snapshot.children, snapshot.zombie_children);
    return snapshot;
}
