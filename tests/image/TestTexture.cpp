/*
 * Tests how Texture numbers UDIM tiles and fetches tile images. Every lookup test runs twice
 * through a bool parameter: once over a fresh ImageCache and once reading files directly. Expected
 * pixels are read straight from the fixture tiles. The tests check that a missing tile file is
 * reported once and yields null images and kNone pixels. A thread test repeatedly releases eight
 * threads at once on fresh textures and checks that every tile settles on a single image.
 */
#include "image/Texture.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"

namespace {

using HX::Image;
using HX::ImageCache;
using HX::Texture;
using HX::test::imageFixture;
using HX::test::LogCapture;
using Pixel = Image::Pixel;

// The all-zero pixel that lookups return when no image backs the tile.
const Pixel kNone(0.0f, 0.0f, 0.0f, 0.0f);

/// The pixel of a UDIM fixture tile, from its source file.
Pixel fixturePixel(const std::string& file, int x, int y) {
    // Reads the tile file on its own, outside any Texture, so the expected pixel comes from the
    // source image.
    const Image image(imageFixture(file));
    return image.row(y)[x];
}

// The cases follow 1001 + floor(u) + 10·floor(v): (3.5, 2.5) gives 1001 + 3 + 20 = 1024, and (0.5,
// −0.5) gives 1001 − 10 = 991. A u too large for an int, and NaN, both give −1.
TEST(Texture, NumbersTilesTheUdimWay) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float u;
        float v;
        int tile;
    } cases[] = {
        {0.0f, 0.0f, 1001},     {0.5f, 0.5f, 1001},     {1.0f, 0.5f, 1002},   {9.99f, 0.0f, 1010},
        {0.0f, 1.0f, 1011},     {3.5f, 2.5f, 1024},     {-0.25f, 0.0f, 1000}, {0.5f, -0.5f, 991},
        {-2000.0f, 0.0f, -999}, {0.0f, 1600.0f, 17001}, {2.0e9f, 0.0f, -1},   {nan, 0.0f, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texture::tileNumber(c.u, c.v), c.tile) << "(" << c.u << ", " << c.v << ")";
    }
}

// True gives each texture its own new ImageCache; false passes null, so the texture reads its
// files itself.
class TextureLookup : public ::testing::TestWithParam<bool> {
protected:
    /// A texture over the UDIM fixtures, through a cache or not as the parameter says.
    Texture::Ptr makeTexture(const std::string& fileName) const {
        return std::make_shared<Texture>(imageFixture(fileName),
                                         GetParam() ? std::make_shared<ImageCache>() : nullptr);
    }
};

// The integer part of u picks the tile and its fraction picks the pixel column, so u 1.75 samples
// tile 1002 where u 0.75 would sample tile 1001.
TEST_P(TextureLookup, SamplesTheTileThatTheCoordinatesFallIn) {
    const Texture::Ptr texture = makeTexture("udim/tile.<UDIM>.png");
    const struct {
        float u;
        float v;
        Pixel expected;
    } cases[] = {
        {0.5f, 0.5f, fixturePixel("udim/tile.1001.png", 2, 1)},
        {0.99f, 0.0f, fixturePixel("udim/tile.1001.png", 3, 0)},
        {1.0f, 0.5f, fixturePixel("udim/tile.1002.png", 0, 1)},  // tile 1002's left edge
        {1.75f, 0.25f, fixturePixel("udim/tile.1002.png", 3, 0)},
        {-2000.0f, 0.5f, kNone},  // no such tile slot
        {40000.0f, 0.5f, kNone},
    };
    LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(texture->lookup(c.u, c.v), c.expected) << "(" << c.u << ", " << c.v << ")";
    }
    // The coordinates −2000 and 40000 give kNone without logging an error.
    EXPECT_TRUE(log.errors().empty()) << "tiles without a slot are not looked for";
}

TEST_P(TextureLookup, ReportsAMissingTileOnceAndReturnsNothingForIt) {
    const Texture::Ptr texture = makeTexture("udim/tile.<UDIM>.png");
    const std::string missing = imageFixture("udim/tile.1000.png");
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        // Both u −0.25 and −0.75 floor to −1, which is tile 1000, and that fixture file does not
        // exist.
        EXPECT_EQ(texture->image(-0.25f, 0.5f), nullptr);
        EXPECT_EQ(texture->lookup(-0.75f, 0.25f), kNone);
    }
    // Exactly these two lines, across all six requests, so the failure is remembered after the
    // first attempt.
    const std::vector<std::string> expected = {missing + " does not exist!",
                                               "Ivalid texture request " + missing + " ..."};
    EXPECT_EQ(log.errors(), expected);
}

TEST_P(TextureLookup, ANameWithoutTheTokenGivesEveryTileTheSameFile) {
    const Texture::Ptr texture = makeTexture("udim/tile.1002.png");
    const Image::ConstPtr first = texture->image(0.5f, 0.5f);
    // (5.5, 3.5) is tile 1036, yet without the token it resolves to the same file as tile 1001.
    const Image::ConstPtr second = texture->image(5.5f, 3.5f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->path(), second->path());
    EXPECT_EQ(first == second, GetParam()) << "only the cache shares one read between tiles";
    // (0.1, 0.9) falls in tile 1001 again, so it must give back the same pointer as the first
    // request.
    EXPECT_EQ(texture->image(0.1f, 0.9f), first) << "a settled tile keeps its image";
}

/// Fetches tiles 1001, 1002 and the missing 1003 of one texture from many threads released at
/// once, at coordinates that vary with the round; returns, per thread, the image each
/// tile gave first, and counts the fetches that later gave another one.
std::vector<std::vector<Image::ConstPtr>> fetchFromManyThreads(const Texture& texture,
                                                               std::atomic<int>& changes) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100;
    std::vector<std::vector<Image::ConstPtr>> first(kThreads, std::vector<Image::ConstPtr>(3));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Spins until every thread exists, so that all of them start fetching together.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                // Every thread asks for the three tiles in the same order first, so that they
                // race for each first load.
                const int column = round < 3 ? round : (t + round) % 3;
                // The fraction (round % 10) / 10 is at most 0.9, so u always stays in tile 1001 +
                // column. For example, thread 2 in round 13 gets column 0 and u 0.3.
                const float u = float(column) + float(round % 10) / 10.0f;
                const Image::ConstPtr image = texture.image(u, 0.5f);
                if (round < 3) {
                    first[t][column] = image;
                } else if (image != first[t][column]) {
                    ++changes;
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    return first;
}

TEST_P(TextureLookup, ManyThreadsSeeOneImagePerTileAndOneReportPerMissingTile) {
    const std::string missing = imageFixture("udim/tile.1003.png");
    const std::vector<std::string> expected = {missing + " does not exist!",
                                               "Ivalid texture request " + missing + " ..."};
    // Fresh textures, so that every repetition races for the first load of each tile again.
    for (int repetition = 0; repetition < 50; ++repetition) {
        SCOPED_TRACE(repetition);
        const Texture::Ptr texture = makeTexture("udim/tile.<UDIM>.png");
        std::atomic<int> changes{0};
        LogCapture log;
        const auto first = fetchFromManyThreads(*texture, changes);
        // No thread ever saw a tile's image differ from the one it got first.
        EXPECT_EQ(changes.load(), 0);
        for (const std::vector<Image::ConstPtr>& tiles : first) {
            ASSERT_NE(tiles[0], nullptr);
            ASSERT_NE(tiles[1], nullptr);
            // All threads share one image pointer per existing tile, in both the cached and the
            // direct mode.
            EXPECT_EQ(tiles[0], first[0][0]);
            EXPECT_EQ(tiles[1], first[0][1]);
            EXPECT_EQ(tiles[2], nullptr);
        }
        // One pair of error lines for tile 1003, however many threads asked for it.
        EXPECT_EQ(log.errors(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(ThroughCacheOrDirect, TextureLookup, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& parameter) {
                             return parameter.param ? "ThroughCache" : "Direct";
                         });

}  // namespace
