/*
 * Tests how GeoCacheManager turns capacity text into bytes and that it takes 256 MiB when the
 * environment variable is unset. The tests also check that a fetched file is cached at its
 * memorySize and served from memory on the next fetch, and that unreadable files are reported and
 * never enter the cache. Fixture files come from the KOBU_FIXTURES_DIR directory.
 */
#include "cache/GeoCacheManager.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CapturedErrors.h"

namespace {

const std::string kFixtures = std::string(KOBU_FIXTURES_DIR) + "/cache/";
constexpr std::uint64_t kMiB = 1048576;

TEST(GeoCacheManager, CapacityTextIsReadLikeStrtoulInMebibytes) {
    struct Case {
        const char* text;
        std::uint64_t bytes;
    };
    // The text counts mebibytes, parsed like strtoul with base 0: "0x10" is hex 16 and "010" is
    // octal 8. Leading spaces are skipped, trailing junk is ignored, and text with no digits gives
    // 0. 17592186044416 is 2^44, and 2^44 MiB is 2^64 bytes, one past the largest value, so the
    // result saturates.
    const std::vector<Case> cases = {
        {"1", kMiB},
        {"0x10", 16 * kMiB},
        {"010", 8 * kMiB},
        {"  12abc", 12 * kMiB},
        {"0", 0},
        {"", 0},
        {"lots", 0},
        // Too large to count in bytes: the largest capacity, never a small wrapped one.
        {"17592186044416", std::numeric_limits<std::uint64_t>::max()},
        {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(HX::GeoCacheManager::capacityFromText(testCase.text), testCase.bytes)
            << '"' << testCase.text << '"';
    }
}

TEST(GeoCacheManager, CapacityComesFromTheEnvironment) {
    ::unsetenv(HX::GeoCacheManager::kSizeVariable);
    EXPECT_EQ(HX::GeoCacheManager().capacity(), 256 * kMiB);
    ::setenv(HX::GeoCacheManager::kSizeVariable, "0x10", 1);
    EXPECT_EQ(HX::GeoCacheManager().capacity(), 16 * kMiB);
    ::unsetenv(HX::GeoCacheManager::kSizeVariable);
}

TEST(GeoCacheManager, CachesReadFilesBySizeOfTheirValues) {
    HX::GeoCacheManager manager;
    const std::string path = kFixtures + "objects.fur";
    const auto container = manager.fetch(path);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->getObject("b"));
    EXPECT_GT(container->memorySize(), 0u);
    // Only one file is cached, so the manager's total is exactly that container's size.
    EXPECT_EQ(manager.totalSize(), container->memorySize());
    EXPECT_EQ(manager.fetch(path), container) << "a second fetch is served from memory";
}

TEST(GeoCacheManager, UnreadableFilesAreReportedAndNotCached) {
    HX::GeoCacheManager manager;
    // The two names cover two failures: a path that does not exist and a file that is not HDF5.
    for (const std::string name : {"no_such_file.fur", "not_hdf5.fur"}) {
        CapturedErrors errors;
        EXPECT_FALSE(manager.fetch(kFixtures + name)) << name;
        EXPECT_NE(errors.text().find(kFixtures + name), std::string::npos) << errors.text();
        EXPECT_FALSE(manager.contains(kFixtures + name));
    }
    // Neither failure added anything to the cache, so the total stays zero.
    EXPECT_EQ(manager.totalSize(), 0u);
}

}  // namespace
