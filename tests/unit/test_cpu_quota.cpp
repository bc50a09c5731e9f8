// The CPU quota of the process's cgroup, from the /proc texts and the
// controllers' files of made-up hierarchies: cgroup v2, v1, both, nested
// quotas, and mounts that show only part of the tree (a container's).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "parallel/cpu_quota.h"

namespace {

using frame::cpuquota::cgroupCpus;
using frame::cpuquota::quotaCpus;

// Global because the reader is passed as a plain function pointer, which cannot carry a case's own
// map.
std::map<std::string, std::string> files;

// A missing file reads as empty text, the same as an empty one.
std::string readMadeUp(const std::string& path) {
    const auto found = files.find(path);
    return found == files.end() ? std::string() : found->second;
}

const std::string v2Mount = "36 25 0:30 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The cpu and cpuset controllers have separate mounts, and their names share a prefix, so a
// controller must be matched by its whole name.
const std::string v1Mount =
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n";

// A part of a CPU counts as a whole one: 150000 / 100000 = 1.5 gives 2, and 1 / 100000 gives 1. A
// quota of -1 or 0, or a period of 0, gives 0, meaning no limit.
TEST(CpuQuota, RoundsTheQuotaUp) {
    const struct {
        long long quota, period;
        int cpus;
    } cases[] = {{200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1}, {1, 100000, 1},
                 {-1, 100000, 0},     {0, 100000, 0},      {100000, 0, 0},     {1600000, 100000, 16}};
    for (const auto& c : cases) EXPECT_EQ(quotaCpus(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
}

// The smallest rounded quota on the path up to the mount's root wins: 800000 / 100000 = 8 below a
// parent with 2 gives 2. In the container case the mount's root is /docker/1f itself, so that
// cgroup's files lie directly at the mount point. A path that leaves the namespace falls back to
// the files at the mount point, and a cpu.max without a period counts as no quota.
TEST(CpuQuota, TheTightestOfTheCgroupAndEveryOneAboveIt) {
    const struct {
        const char* what;
        std::string mountinfo, cgroups;
        std::map<std::string, std::string> files;
        // 0 where no quota applies.
        int cpus;
    } cases[] = {
        {"v2, none", v2Mount, "0::/user.slice/job\n", {{"/sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}}, 0},
        {"v2, its own", v2Mount, "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "250000 100000\n"}}, 3},
        {"v2, a parent's tighter",
         v2Mount,
         "0::/a/b\n",
         {{"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
         2},
        {"v2, trailing slash of the root", v2Mount, "0::/\n", {{"/sys/fs/cgroup/cpu.max", "400000 100000\n"}}, 4},
        {"v1",
         v1Mount,
         "5:cpuset:/\n4:cpu,cpuacct:/docker/1f\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/docker/1f/cpu.cfs_quota_us", "150000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/docker/1f/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1, none", v1Mount, "4:cpu,cpuacct:/\n", {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}}, 0},
        {"v1 and v2, the tighter",
         v2Mount + v1Mount,
         "4:cpu,cpuacct:/q\n0::/r\n",
         {{"/sys/fs/cgroup/r/cpu.max", "300000 100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/q/cpu.cfs_quota_us", "500000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/q/cpu.cfs_period_us", "100000\n"}},
         3},
        {"a container's mount of its own cgroup",
         "40 30 0:33 /docker/1f /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         "4:cpu:/docker/1f\n",
         {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "200000\n"}, {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"a cgroup outside the namespace's view",
         v2Mount,
         "0::/../other\n",
         {{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         1},
        {"no cgroup files", v2Mount, "0::/job\n", {}, 0},
        {"no cgroups at all", "", "", {}, 0},
        {"a garbled cpu.max", v2Mount, "0::/job\n", {{"/sys/fs/cgroup/job/cpu.max", "200000\n"}}, 0},
    };
    for (const auto& c : cases) {
        // Replaces the whole map, so no file of the previous case remains visible.
        files = c.files;
        EXPECT_EQ(cgroupCpus(c.mountinfo, c.cgroups, &readMadeUp), c.cpus) << c.what;
    }
}

}  // namespace
