#include "geo/MemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> g_cap{kUnlimited};

// The first number in the file at `path`, or kUnlimited when it cannot be read ("max", a
// missing file).
std::uint64_t numberInFile(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    return file >> value ? value : kUnlimited;
}

// The bytes of address space the process holds now (the first field of statm, in pages).
std::uint64_t addressSpaceInUse() {
    const std::uint64_t pages = numberInFile("/proc/self/statm");
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages == kUnlimited || pageSize <= 0 ? 0 : pages * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t addressSpaceRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnlimited;
    }
    const std::uint64_t used = addressSpaceInUse();
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// The memory limit of the process's control group, in the unified (v2) or the memory (v1)
// hierarchy. Inside a container the group is usually mounted at the root, so the root files
// are the fallback when the listed path does not exist there.
std::uint64_t controlGroupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::uint64_t limit = kUnlimited;
    while (std::getline(groups, line)) {
        const std::size_t path = line.find(":/");
        if (path == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(line.find(':') + 1, path - line.find(':') - 1);
        const std::string group = line.substr(path + 1);
        if (controllers.empty()) {
            limit = std::min({limit, numberInFile("/sys/fs/cgroup" + group + "/memory.max"),
                              numberInFile("/sys/fs/cgroup/memory.max")});
        } else if (controllers == "memory") {
            const std::string base = "/sys/fs/cgroup/memory";
            limit = std::min({limit, numberInFile(base + group + "/memory.limit_in_bytes"),
                              numberInFile(base + "/memory.limit_in_bytes")});
        }
    }
    return limit;
}

}  // namespace

namespace HX {

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return kUnlimited;  // unknown: let the other limits decide
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t memoryLimit() {
    return std::min({physicalMemory(), addressSpaceRoom(), controlGroupLimit(),
                     g_cap.load(std::memory_order_relaxed)});
}

void setMemoryCap(std::uint64_t bytes) {
    g_cap.store(bytes == 0 ? kUnlimited : bytes, std::memory_order_relaxed);
}

bool fitsInMemory(std::uint64_t bytes) {
    return bytes <= memoryLimit();
}

}  // namespace HX
