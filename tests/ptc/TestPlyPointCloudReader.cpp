/*
 * Checks PlyPointCloudReader against files from PlyPointCloudWriter and against hand-built byte
 * strings. Each case runs through one fixture that writes bytes into a scratch directory. A
 * successful read is checked through the point count, the property names and order, index lookup
 * by name, and single values addressed by point and property index. Each malformed or unsupported
 * header must leave the reader closed, with an error message that contains the expected phrase. A
 * further case shows that elements declared after the vertices do not stop the vertices from being
 * read.
 */
#include "ptc/PlyPointCloudReader.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ToolRunner.h"
#include "ptc/PlyPointCloudWriter.h"

namespace {

class PlyPointCloudReading : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    // Writes `bytes` unchanged in binary mode, replacing any earlier file of that name, and
    // returns its path; the temporary stream is closed before the path is returned, so the reader
    // sees every byte.
    std::string file(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    kobu_test::ScratchDirectory m_scratch{"ply_reader"};
};

TEST_F(PlyPointCloudReading, ReadsWhatTheWriterWrote) {
    const std::string target = path("cloud.ply");
    // The extra channel is named "_area"; the property list below shows it placed after the seven
    // fixed properties.
    ptc::PlyPointCloudWriter writer(target, {"_area"});
    for (int i = 0; i < 3; ++i) {
        // Point i lies at (i, -2i, 0.5), so point 2 has y = -4.
        const float position[3] = {float(i), -2.0f * float(i), 0.5f};
        const float normal[3] = {0, 0, 1};
        const float area = 10.0f + float(i);
        // Radius is 0.25·i and area is 10 + i; point 1 therefore has radius 0.25 and point 2 has
        // area 12.
        ASSERT_TRUE(writer.write(position, normal, 0.25f * float(i), &area));
    }
    ASSERT_TRUE(writer.finish()) << writer.error();

    const ptc::PlyPointCloudReader cloud(target);
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    EXPECT_EQ(cloud.pointCount(), 3u);
    EXPECT_EQ(cloud.propertyNames(),
              (std::vector<std::string>{"x", "y", "z", "nx", "ny", "nz", "radius", "_area"}));
    // Indices count from zero in header order, so "_area" is eighth and has index 7; an unknown
    // name gives -1.
    EXPECT_EQ(cloud.propertyIndex("_area"), 7);
    EXPECT_EQ(cloud.propertyIndex("missing"), -1);
    EXPECT_EQ(cloud.value(2, cloud.propertyIndex("y")), -4.0f);
    EXPECT_EQ(cloud.value(1, cloud.propertyIndex("radius")), 0.25f);
    EXPECT_EQ(cloud.value(2, cloud.propertyIndex("_area")), 12.0f);
}

TEST_F(PlyPointCloudReading, RefusesWhatItCannotReadSafely) {
    // The header declares one vertex, so a body of one point with three float properties is 12
    // bytes.
    const std::string head = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n";
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string onePoint(12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case names a phrase the error must contain, not the whole message; the first two show
    // that an empty file and a file without the "ply" magic get different messages.
    const Case cases[] = {
        {"empty", "", "not a point cloud"},
        {"text", "hello\n", "not a PLY file"},
        {"no end", head + xyz, "not a PLY file"},
        {"ascii", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n1 2 3\n",
         "binary little-endian"},
        {"big endian",
         "ply\nformat binary_big_endian 1.0\nelement vertex 1\n" + xyz + "end_header\n" + onePoint,
         "binary little-endian"},
        {"double",
         head + "property double x\nproperty float y\nproperty float z\nend_header\n" + onePoint,
         "only float point properties"},
        {"list", head + xyz + "property list uchar int ids\nend_header\n" + onePoint,
         "only float point properties"},
        {"no z", head + "property float x\nproperty float y\nend_header\n" + onePoint,
         "no \"z\" property"},
        {"twice", head + xyz + "property float x\nend_header\n" + onePoint, "declared twice"},
        {"face first",
         "ply\nformat binary_little_endian 1.0\nelement face 0\nelement vertex 1\n" + xyz +
             "end_header\n" + onePoint,
         "not \"vertex\""},
        {"bad count",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1e3\n" + xyz + "end_header\n",
         "is not a count"},
        {"huge count",
         "ply\nformat binary_little_endian 1.0\nelement vertex 6148914691236517205\n" + xyz +
             "end_header\n" + onePoint,
         "only 1 follow it"},
        {"short body",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2\n" + xyz + "end_header\n" +
             onePoint,
         "declares 2 points, but only 1 follow it"},
    };
    // Every case reuses "case.ply", and `file` replaces it each time, so no case sees bytes left
    // over from the one before.
    for (const Case& c : cases) {
        const ptc::PlyPointCloudReader cloud(file("case.ply", c.bytes));
        EXPECT_FALSE(cloud.isOpen()) << c.name;
        EXPECT_NE(cloud.error().find(c.message), std::string::npos)
            << c.name << ": " << cloud.error();
    }
    // A directory path exists but must still be refused.
    const ptc::PlyPointCloudReader folder(m_scratch.path().string());
    EXPECT_FALSE(folder.isOpen());
    // Only this case checks the wording for a path that does not exist.
    const ptc::PlyPointCloudReader missing(path("missing.ply"));
    EXPECT_NE(missing.error().find("cannot open"), std::string::npos) << missing.error();
}

TEST_F(PlyPointCloudReading, ElementsAfterTheVerticesAreIgnored) {
    // The face element declares a one-byte count and int indices; the five bytes after the 12-byte
    // vertex hold that face and must not disturb the vertex count or values.
    const std::string bytes =
        "ply\nformat binary_little_endian 1.0\ncomment made elsewhere\nelement vertex 1\n"
        "property float x\nproperty float y\nproperty float z\nelement face 1\n"
        "property list uchar int vertex_indices\nend_header\n" +
        std::string(12, '\0') + std::string(5, '\1');
    const ptc::PlyPointCloudReader cloud(file("mesh.ply", bytes));
    ASSERT_TRUE(cloud.isOpen()) << cloud.error();
    EXPECT_EQ(cloud.pointCount(), 1u);
    // Property 2 is z, read from the zero bytes of the single vertex.
    EXPECT_EQ(cloud.value(0, 2), 0.0f);
}

}  // namespace
