/*
 * Tests ImageCache. HX_IMAGE_PATH and add() build an ordered, de-duplicated list of existing
 * search directories, and requested names are resolved against it. An entry is re-read when its
 * file's modification time changes and kept otherwise, failed loads are not remembered, and
 * global() hands concurrent callers one instance. Each test works in its own ScratchDirectory and
 * sets the variable through ImagePathGuard.
 */
#include "image/ImageCache.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "ImageTestSupport.h"

namespace {

using HX::Image;
using HX::ImageCache;
using HX::test::LogCapture;
using HX::test::ScratchDirectory;

/// Sets HX_IMAGE_PATH for the life of the guard.
class ImagePathGuard {
public:
    explicit ImagePathGuard(const std::string& value) {
        ::setenv("HX_IMAGE_PATH", value.c_str(), 1);
    }
    // Unsets the variable rather than restoring an earlier value.
    ~ImagePathGuard() { ::unsetenv("HX_IMAGE_PATH"); }
};

TEST(ImageCache, SearchDirectoriesKeepExistingOnesOnceInOrder) {
    ScratchDirectory scratch;
    boost::filesystem::create_directories(scratch.path() / "a");
    boost::filesystem::create_directories(scratch.path() / "b");
    boost::filesystem::create_directories(scratch.path() / "c");
    ::setenv("KOBU_TEST_SCRATCH", scratch.path().c_str(), 1);
    // The list holds b, a missing directory, an empty entry, a reached through an environment
    // reference, and b again. Only b then a are expected: missing and empty entries are dropped,
    // and the repeated b is dropped too.
    const ImagePathGuard guard(scratch / "b" + ";" + scratch / "missing" +
                               ";;${KOBU_TEST_SCRATCH}/a;" + scratch / "b");
    ImageCache cache;
    using Paths = std::vector<boost::filesystem::path>;
    EXPECT_EQ(cache.searchDirectories(), (Paths{scratch.path() / "b", scratch.path() / "a"}));

    const std::string file = scratch.copyFixture("rgba.png", "b/rgba.png");
    // add() takes the same ';' list. c is appended, a is not repeated, and the file entry adds no
    // directory.
    cache.add(scratch / "c" + ";" + scratch / "a" + ";" + file);
    EXPECT_EQ(cache.searchDirectories(),
              (Paths{scratch.path() / "b", scratch.path() / "a", scratch.path() / "c"}));
    ::unsetenv("KOBU_TEST_SCRATCH");
}

TEST(ImageCache, ResolvesAsGivenThenByFileNameThenByRelativePath) {
    ScratchDirectory scratch;
    const std::string direct = scratch.copyFixture("rgba.png", "direct.png");
    const std::string nested = scratch.copyFixture("rgba.png", "first/sub/pic.png");
    const std::string byName = scratch.copyFixture("rgba.png", "second/pic.png");
    const std::string onlyNested = scratch.copyFixture("rgba.png", "first/sub/only.png");
    const ImagePathGuard guard(scratch / "first" + ";" + scratch / "second");
    ImageCache cache;

    // sub\only.png resolves to first/sub/only.png even though no only.png lies directly in a
    // search directory. This shows a relative path with a backslash separator is joined to each
    // directory.
    const struct {
        std::string requested;
        std::string resolved;
    } cases[] = {
        {direct, direct},
        {"sub/pic.png", byName},  // the file name in any directory wins over the relative path
        {"elsewhere/pic.png", byName},
        {"sub\\only.png", onlyNested},
        {"/sub/only.png", onlyNested},  // joined as a relative path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const Image::ConstPtr image = cache.get(c.requested);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->path().string(), c.resolved);
    }
    // Two requests for one resolved path must return the same pointer.
    EXPECT_EQ(cache.get(nested), cache.get(nested)) << "one entry per resolved path";

    LogCapture log;
    // An unresolved name is reported as requested, not joined to any directory.
    EXPECT_EQ(cache.get("sub/nothing.png"), nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"sub/nothing.png does not exist!"});
}

TEST(ImageCache, ReReadsAFileWhoseModificationTimeChanged) {
    ScratchDirectory scratch;
    const std::string path = scratch.copyFixture("rgba.png", "changing.png");
    ImageCache cache;
    const Image::ConstPtr first = cache.get(path);
    ASSERT_NE(first, nullptr);

    // Rewritten with the mirrored pixels and stamped explicitly ten seconds later, so the
    // change shows even within one second of the first read.
    const std::time_t firstTime = boost::filesystem::last_write_time(path);
    scratch.copyFixture("udim/tile.1002.png", "changing.png");
    boost::filesystem::last_write_time(path, firstTime + 10);

    LogCapture log;
    const Image::ConstPtr second = cache.get(path);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(log.infos(), std::vector<std::string>{"Re-reading Image " + path + " ..."});
    // The second file holds the first one's pixels mirrored, so this proves the content was really
    // re-read.
    EXPECT_EQ(second->row(0)[0], first->row(0)[3]);
    EXPECT_EQ(second->modificationTime(), firstTime + 10);

    EXPECT_EQ(cache.get(path), second);
    // Still one info line after the third get: the unchanged time kept the cached entry.
    EXPECT_EQ(log.infos().size(), 1u) << "an unchanged file is not read again";
}

TEST(ImageCache, DoesNotCacheFailedLoads) {
    ScratchDirectory scratch;
    const std::string path = scratch / "late.png";
    ImageCache cache;
    {
        LogCapture log;
        EXPECT_EQ(cache.get(path), nullptr);
        EXPECT_EQ(log.errors(), std::vector<std::string>{path + " does not exist!"});
    }
    // The file now exists but holds no valid PNG. The expected last error is the same "does not
    // exist!" as for a missing file.
    scratch.copyFixture("three-bytes.tif", "late.png");
    // Two attempts, so a failure stored by the first would show up as a missing report on the
    // second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture log;
        EXPECT_EQ(cache.get(path), nullptr);
        ASSERT_FALSE(log.errors().empty());
        EXPECT_EQ(log.errors().back(), path + " does not exist!") << "tried again, and reported";
    }
    // Valid content at the same path now loads, which proves none of the earlier failures were
    // kept.
    scratch.copyFixture("rgba.png", "late.png");
    const Image::ConstPtr image = cache.get(path);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->loaded());
}

TEST(ImageCache, GlobalCacheIsCreatedOnceForAllThreads) {
    std::vector<ImageCache::Ptr> seen(8);
    std::vector<std::thread> threads;
    // Eight threads call global() at once. They must all get one instance, the same one later
    // callers get.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = ImageCache::global(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (const ImageCache::Ptr& cache : seen) {
        EXPECT_EQ(cache, seen[0]);
    }
    EXPECT_EQ(ImageCache::global(), seen[0]);
}

}  // namespace
