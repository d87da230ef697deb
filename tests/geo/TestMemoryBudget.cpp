#include "geo/MemoryBudget.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

TEST(MemoryBudget, TheCapLowersTheLimitUntilRemoved) {
    const std::uint64_t uncapped = HX::memoryLimit();
    EXPECT_LE(uncapped, HX::physicalMemory());
    HX::setMemoryCap(64 << 20);
    EXPECT_EQ(HX::memoryLimit(), std::uint64_t(64) << 20);
    EXPECT_TRUE(HX::fitsInMemory(64 << 20));
    EXPECT_FALSE(HX::fitsInMemory((64 << 20) + 1));
    HX::setMemoryCap(0);
    EXPECT_EQ(HX::memoryLimit(), uncapped);
}

// The address-space limit counts, less what the process already holds: a budget of physical
// memory alone would let a limited process try allocations that can only fail. Checked in a
// child, since the limit cannot be raised again; sanitizer runtimes hold terabytes of address
// space, where no limit is usable.
TEST(MemoryBudget, TheAddressSpaceLimitCounts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory fills the address space";
#endif
    const pid_t child = ::fork();
    if (child == 0) {
        // Room for one more GiB beyond what the process maps now.
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        const bool read = statm && std::fscanf(statm, "%lu", &pages) == 1;
        if (statm) {
            std::fclose(statm);
        }
        const std::uint64_t mapped =
            std::uint64_t(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const rlimit lowered{mapped + kGiB, mapped + kGiB};
        const bool limited = read && ::setrlimit(RLIMIT_AS, &lowered) == 0;
        const std::uint64_t room = HX::memoryLimit();
        const bool ok = limited && room <= kGiB && room > kGiB / 2 && HX::fitsInMemory(kGiB / 4) &&
                        !HX::fitsInMemory(2 * kGiB);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the budget did not follow RLIMIT_AS";
}

}  // namespace
