// The CPU quota that a container or a batch system sets on this process's
// cgroup, host-free: cgroup v2's cpu.max and cgroup v1's cpu.cfs_quota_us
// over cpu.cfs_period_us, on the process's own cgroup and on every one
// above it up to the mount, the tightest of them all.
#pragma once

#include <string>

#include "frame/export.h"

namespace frame::cpuquota {

// A file's text, or nothing (an empty string) where it cannot be read.
using ReadFile = std::string (*)(const std::string& path);

// The CPUs that a quota of `quota` microseconds each `period` grants,
// rounded up; 0 for no quota (quota or period not positive).
KERNELS_EXPORT int quotaCpus(long long quota, long long period);

// The CPUs the tightest quota grants, 0 for none: from the texts of
// /proc/self/mountinfo and /proc/self/cgroup, reading the controllers'
// files through `read`.
KERNELS_EXPORT int cgroupCpus(const std::string& mountinfo, const std::string& cgroups, ReadFile read);

// The same for this process, from its own /proc files.
int processQuotaCpus();

}  // namespace frame::cpuquota
