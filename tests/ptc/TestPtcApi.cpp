/*
 * Tests the C point-cloud API (create, write points, finish) by reading the finished PLY back with
 * the test reader. Each test gets a fresh temporary directory, which is removed afterwards, so
 * counting its entries shows whether temporary files are left behind. The tests cover exact values
 * with an extra channel, a large cloud and an empty one, replacing an existing file, and failed
 * creation. Failed creation must return null, give a reason through PtcLastError and leave no
 * file.
 */
#include "ptc/PtcApi.h"

#include <cstdio>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "PlyReader.h"

namespace {

namespace fs = boost::filesystem;

class PtcApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Boost replaces each % with a random hex digit, so tests running side by side use
        // separate directories.
        m_dir = fs::temp_directory_path() / fs::unique_path("kobu-ptc-%%%%%%%%");
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // Counts every entry in the test directory, which SetUp creates empty.
    std::size_t filesInDirectory() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    fs::path m_dir;
};

TEST_F(PtcApi, PointsWithAnAreaChannelReadBackExactly) {
    const std::string target = path("cloud.ply");
    const char* types[] = {"float"};
    const char* names[] = {"_area"};
    // One float channel named "_area" follows the fixed properties.
    PtcPointCloud cloud =
        PtcCreatePointCloudFile(target.c_str(), 1, types, names, nullptr, nullptr, nullptr);
    ASSERT_NE(cloud, nullptr) << PtcLastError();
    for (int i = 0; i < 3; ++i) {
        float position[3] = {float(i), float(i) * 2, -1.5f};
        float normal[3] = {0, 0, 1};
        float area = 0.25f * float(i);
        ASSERT_EQ(PtcWriteDataPoint(cloud, position, normal, 0.5f + float(i), &area), 1);
    }
    // Points go to a temporary file until finishing; the target path appears only at that point.
    EXPECT_FALSE(fs::exists(target))
        << "nothing appears at the target before the cloud is finished";
    PtcFinishPointCloudFile(cloud);

    const auto ply = kobu_test::readPly(target);
    ASSERT_TRUE(ply.valid) << ply.error;
    EXPECT_EQ(ply.count, 3u);
    EXPECT_EQ(ply.properties,
              (std::vector<std::string>{"x", "y", "z", "nx", "ny", "nz", "radius", "_area"}));
    // Row 2 is position (2, 4, -1.5), normal (0, 0, 1), radius 0.5 + 2 = 2.5 and area 0.25·2 =
    // 0.5.
    EXPECT_EQ(ply.rows[2], (std::vector<float>{2, 4, -1.5f, 0, 0, 1, 2.5f, 0.5f}));
    // The header must hold the final count, 3, although it was unknown when writing started.
    EXPECT_EQ(ply.headerLines[3], "element vertex 3");
    // The finished target is the only entry, so the temporary file was renamed or removed.
    EXPECT_EQ(filesInDirectory(), 1u) << "no temporary file is left behind";
}

TEST_F(PtcApi, ManyPointsCrossBufferBoundariesAndEmptyCloudsAreValid) {
    const std::string target = path("many.ply");
    PtcPointCloud cloud =
        PtcCreatePointCloudFile(target.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cloud, nullptr);
    constexpr int kPoints = 120000;  // a few MiB: several buffer flushes
    for (int i = 0; i < kPoints; ++i) {
        float position[3] = {float(i), 0, 0};
        float normal[3] = {1, 0, 0};
        ASSERT_EQ(PtcWriteDataPoint(cloud, position, normal, 1.0f, nullptr), 1);
    }
    PtcFinishPointCloudFile(cloud);
    const auto ply = kobu_test::readPly(target);
    ASSERT_TRUE(ply.valid) << ply.error;
    ASSERT_EQ(ply.count, static_cast<std::uint64_t>(kPoints));
    EXPECT_EQ(ply.value(kPoints - 1, "x"), float(kPoints - 1));
    // Checks a point in the middle of the body as well as the last one.
    EXPECT_EQ(ply.value(65536, "x"), 65536.0f);

    const std::string emptyTarget = path("empty.ply");
    // A cloud finished with no points written must still be a valid file.
    PtcFinishPointCloudFile(PtcCreatePointCloudFile(emptyTarget.c_str(), 0, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr));
    const auto empty = kobu_test::readPly(emptyTarget);
    ASSERT_TRUE(empty.valid) << empty.error;
    EXPECT_EQ(empty.count, 0u);
    // With no channels, the seven properties are x, y, z, nx, ny, nz and radius.
    EXPECT_EQ(empty.properties.size(), 7u);
}

TEST_F(PtcApi, FinishingReplacesAnExistingTarget) {
    const std::string target = path("again.ply");
    {
        // A file already at the target shows that finishing overwrites it.
        std::FILE* old = std::fopen(target.c_str(), "w");
        std::fputs("old content", old);
        std::fclose(old);
    }
    PtcPointCloud cloud =
        PtcCreatePointCloudFile(target.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    float p[3] = {1, 2, 3};
    PtcWriteDataPoint(cloud, p, p, 1.0f, nullptr);
    PtcFinishPointCloudFile(cloud);
    // One point read back means the old text was fully replaced, not added to.
    EXPECT_EQ(kobu_test::readPly(target).count, 1u);
}

TEST_F(PtcApi, CreationFailuresSayWhy) {
    struct Case {
        std::string file;
        int channels;
        const char* type;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {path("missing/dir/x.ply"), 0, nullptr, nullptr, "cannot create a temporary file"},
        {path("bad-type.ply"), 1, "color", "_area", "channel types other than \"float\""},
        {path("no-name.ply"), 1, "float", "", "needs a name"},
        {"", 0, nullptr, nullptr, "no output file name"},
    };
    for (const Case& c : cases) {
        const char* types[] = {c.type};
        const char* names[] = {c.name};
        PtcPointCloud cloud = PtcCreatePointCloudFile(c.file.c_str(), c.channels, types, names,
                                                      nullptr, nullptr, nullptr);
        EXPECT_EQ(cloud, nullptr) << c.file;
        EXPECT_NE(std::string(PtcLastError()).find(c.reason), std::string::npos) << PtcLastError();
    }
    // None of the failed creations left a file in the directory.
    EXPECT_EQ(filesInDirectory(), 0u);

    float p[3] = {0, 0, 0};
    // Writing to a null cloud returns 0, and finishing a null cloud must return without harm.
    EXPECT_EQ(PtcWriteDataPoint(nullptr, p, p, 1.0f, nullptr), 0);
    PtcFinishPointCloudFile(nullptr);
}

}  // namespace
