/*
 * Tests how a process's memory limit is read from its cgroups and how much memory a conversion may
 * take because of it, using a made-up file tree instead of the machine's own. A test writes the
 * file that names the process's groups, then limit files under the fake root, and hands both paths
 * to cgroup_memory_limit, which answers with the lowest usable limit or nullopt. available_memory
 * has to answer with the smaller of that limit and physical_memory, and memory_budget halves the
 * figure it is given. Limits are rewritten between calls, so an answer kept from an earlier call
 * would fail.
 */
#include "convert/batch/memory_budget.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fake /proc/self/cgroup and /sys/fs/cgroup in a scratch folder.
class FakeCgroups {
public:
    FakeCgroups() {
        std::string pattern = (fs::temp_directory_path() / "vc-cgroup-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so it needs a buffer it can change.
        dir_ = mkdtemp(pattern.data());
        // Neither path is created here, so a fixture nothing is written to stands for a system
        // without cgroups.
        paths_.self_cgroup = dir_ / "self_cgroup";
        // Deep enough that a path climbing out of it stays in the folder.
        paths_.root = dir_ / "sys" / "fs" / "cgroup";
    }
    ~FakeCgroups() { fs::remove_all(dir_); }
    // The destructor deletes the folder, so a copy going away would take the files from under the
    // one still in use.
    FakeCgroups(const FakeCgroups&) = delete;
    FakeCgroups& operator=(const FakeCgroups&) = delete;

    void write(const fs::path& file, const std::string& text) const {
        fs::create_directories(file.parent_path());
        // Opening the stream empties an existing file, so a second write replaces the limit, and
        // the temporary closes at the semicolon, before anything reads it.
        std::ofstream(file) << text;
    }
    const CgroupPaths& paths() const { return paths_; }

private:
    fs::path dir_;
    CgroupPaths paths_;
};

// The one is widened before the shift, so products such as 8 * gib are computed in 64 bits.
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

struct CgroupCase {
    const char* name;
    std::string self_cgroup;
    // Files under the fake /sys/fs/cgroup and what they hold.
    std::map<std::string, std::string> files;
    std::optional<std::uint64_t> limit;
};

TEST(CgroupMemoryLimit, ReadsTheLowestLimitOnTheWayToTheRoot) {
    // This is 2^63 - 4096.
    const std::string v1_unlimited = "9223372036854771712\n";
    const CgroupCase cases[] = {
        {"v2 limit on the process's own group",
         "0::/user.slice/app.scope\n",
         {{"user.slice/app.scope/memory.max", "2147483648\n"}},
         2 * gib},
        {"v2 limit on a slice above, none on the scope",
         "0::/user.slice/app.scope\n",
         {{"user.slice/app.scope/memory.max", "max\n"}, {"user.slice/memory.max", "1073741824\n"}},
         gib},
        {"v2 the lower of two nested limits",
         "0::/a/b\n",
         {{"a/b/memory.max", "3221225472\n"}, {"a/memory.max", "4294967296\n"}},
         3 * gib},
        {"v2 no limit anywhere",
         "0::/user.slice/app.scope\n",
         {{"user.slice/app.scope/memory.max", "max\n"}, {"user.slice/memory.max", "max\n"}},
         std::nullopt},
        {"v2 in a container: the host's path is not there, the mount's root is the container's "
         "group",
         "0::/system.slice/docker-1234.scope\n",
         {{"memory.max", "536870912\n"}},
         gib / 2},
        {"v1 container view, host path absent",
         "12:pids:/docker/abc\n4:memory:/docker/abc\n0::/\n",
         {{"memory/memory.limit_in_bytes", "1073741824\n"}},
         gib},
        {"v1 memory among other controllers on one line",
         "3:cpu,memory,blkio:/batch\n",
         {{"memory/batch/memory.limit_in_bytes", "2147483648\n"},
          {"memory/memory.limit_in_bytes", v1_unlimited}},
         2 * gib},
        {"v1 unlimited is the page-aligned largest number",
         "4:memory:/x\n",
         {{"memory/x/memory.limit_in_bytes", v1_unlimited},
          {"memory/memory.limit_in_bytes", v1_unlimited}},
         std::nullopt},
        {"a controller merely named like memory is not it",
         "4:memory_pressure:/x\n",
         {{"memory/x/memory.limit_in_bytes", "1073741824\n"}},
         std::nullopt},
        {"hybrid: v1 memory and the unified line, the lower wins",
         "4:memory:/x\n0::/x\n",
         {{"memory/x/memory.limit_in_bytes", "2147483648\n"}, {"x/memory.max", "1073741824\n"}},
         gib},
        {"garbage, zero and absurd values are no limit",
         "0::/a/b/c\n",
         {{"a/b/c/memory.max", "12abc\n"},
          {"a/b/memory.max", "0\n"},
          {"a/memory.max", "18446744073709551615\n"}},
         std::nullopt},
        {"a group outside the namespace's view reads only the mount's root",
         "0::/../../elsewhere\n",
         {{"memory.max", "1073741824\n"}, {"../../elsewhere/memory.max", "1048576\n"}},
         gib},
        {"malformed lines are skipped",
         "garbage\n0:\n",
         {{"memory.max", "1073741824\n"}},
         std::nullopt},
    };
    for (const CgroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeCgroups fake;
        fake.write(fake.paths().self_cgroup, c.self_cgroup);
        for (const auto& [file, text] : c.files) {
            // The key with two leading ".." lands in dir_/sys/elsewhere. It holds 1 MiB against
            // the root's 1 GiB, so following that path would give the wrong, lower answer.
            fake.write(fake.paths().root / file, text);
        }
        EXPECT_EQ(cgroup_memory_limit(fake.paths()), c.limit);
    }
}

TEST(CgroupMemoryLimit, NoCgroupFileMeansNoLimit) {
    const FakeCgroups fake;
    EXPECT_EQ(cgroup_memory_limit(fake.paths()), std::nullopt);
}

TEST(AvailableMemory, ACgroupLimitBelowTheMachineWinsAndOneAboveItDoesNot) {
    const std::optional<std::uint64_t> machine = physical_memory();
    ASSERT_TRUE(machine.has_value());
    // The first limit below is 67108864 bytes, exactly 64 MiB, and can win only on a machine with
    // more.
    ASSERT_GT(*machine, 64u << 20);

    const FakeCgroups fake;
    fake.write(fake.paths().self_cgroup, "0::/app\n");
    fake.write(fake.paths().root / "app/memory.max", "67108864\n");
    EXPECT_EQ(available_memory(fake.paths()), 64u << 20);

    // Twice the machine's memory is a valid limit that must not raise the answer.
    fake.write(fake.paths().root / "app/memory.max", std::to_string(*machine * 2) + "\n");
    EXPECT_EQ(available_memory(fake.paths()), machine);

    const FakeCgroups none;
    EXPECT_EQ(available_memory(none.paths()), machine);
}

TEST(MemoryBudget, IsHalfTheMemory) {
    EXPECT_EQ(memory_budget(8 * gib), 4 * gib);
    // Zero stays zero: no minimum is put in its place.
    EXPECT_EQ(memory_budget(0), 0u);
}

}  // namespace
