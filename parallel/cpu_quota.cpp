#include "parallel/cpu_quota.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace frame::cpuquota {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

bool listHas(const std::string& list, const std::string& item) {
    const std::vector<std::string> items = split(list, ',');
    return std::find(items.begin(), items.end(), item) != items.end();
}

// A number at the start of `text`; `absent` where there is none ("max").
long long leadingNumber(const std::string& text, long long absent) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    return end == start ? absent : value;
}

// One cgroup hierarchy: where it is mounted, which of its cgroups that
// mount shows, and where in it this process is.
struct Hierarchy {
    std::string point, root, path;
};

// The folder of the process's cgroup under the mount. A cgroup outside
// what the mount shows (another namespace's) is taken as the mount's own.
std::string cgroupFolder(const Hierarchy& h) {
    std::string relative = h.path;
    if (h.root != "/") {
        const bool inside = h.path.compare(0, h.root.size(), h.root) == 0 &&
                            (h.path.size() == h.root.size() || h.path[h.root.size()] == '/');
        relative = inside ? h.path.substr(h.root.size()) : "";
    }
    if (relative.compare(0, 3, "/..") == 0) relative.clear();
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    return h.point + relative;
}

// The tightest quota from the process's cgroup up to the mount, 0 for none.
template <class QuotaAt>
int tightestUpwards(const Hierarchy& h, QuotaAt quotaAt) {
    int cpus = 0;
    for (std::string folder = cgroupFolder(h);; folder.erase(folder.rfind('/'))) {
        const int here = quotaAt(folder);
        if (here > 0) cpus = cpus > 0 ? std::min(cpus, here) : here;
        if (folder.size() <= h.point.size() || folder.rfind('/') == std::string::npos) break;
    }
    return cpus;
}

}  // namespace

int quotaCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return int(std::min<long long>(quota / period + (quota % period != 0), INT_MAX));
}

int cgroupCpus(const std::string& mountinfo, const std::string& cgroups, ReadFile read) {
    Hierarchy v2, v1;
    // "36 25 0:30 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw": root and
    // mount point are fields 4 and 5, the type and its options follow " - ".
    for (const std::string& line : split(mountinfo, '\n')) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::vector<std::string> before = split(line.substr(0, dash), ' ');
        const std::vector<std::string> after = split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        if (after[0] == "cgroup2" && v2.point.empty()) v2 = {before[4], before[3], ""};
        if (after[0] == "cgroup" && listHas(after[2], "cpu") && v1.point.empty()) v1 = {before[4], before[3], ""};
    }
    // "0::/user.slice" (v2), "4:cpu,cpuacct:/docker/1f2e" (v1).
    for (const std::string& line : split(cgroups, '\n')) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) v2.path = path;
        if (listHas(controllers, "cpu")) v1.path = path;
    }
    int cpus = 0;
    auto tighter = [&](int limit) {
        if (limit > 0) cpus = cpus > 0 ? std::min(cpus, limit) : limit;
    };
    if (!v2.point.empty() && !v2.path.empty()) {
        tighter(tightestUpwards(v2, [&](const std::string& folder) {
            // "max 100000": no quota; "200000 100000": 2 CPUs.
            const std::string max = read(folder + "/cpu.max");
            const std::size_t space = max.find(' ');
            if (space == std::string::npos) return 0;
            return quotaCpus(leadingNumber(max, -1), leadingNumber(max.substr(space + 1), -1));
        }));
    }
    if (!v1.point.empty() && !v1.path.empty()) {
        tighter(tightestUpwards(v1, [&](const std::string& folder) {
            return quotaCpus(leadingNumber(read(folder + "/cpu.cfs_quota_us"), -1),
                             leadingNumber(read(folder + "/cpu.cfs_period_us"), -1));
        }));
    }
    return cpus;
}

int processQuotaCpus() {
#if defined(__linux__)
    const ReadFile read = [](const std::string& path) {
        std::ifstream file(path);
        if (!file) return std::string();
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    return cgroupCpus(read("/proc/self/mountinfo"), read("/proc/self/cgroup"), read);
#else
    return 0;
#endif
}

}  // namespace frame::cpuquota
