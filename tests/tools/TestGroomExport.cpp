// The exporter on a real groom: a fur file holding a sphere and the graph
// import -> scatter -> grow -> width, run through the hxKobuGenPTC binary.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "PlyReader.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

// The cloud is read as consecutive blocks of this many points: the first point of a block is the
// fibre's root and the last is its tip.
constexpr int kVerticesPerFibre = 11;  // the default 10 segments
// These three mirror lengthMin, lengthMax and lengthMultiplier in kGraph, so a grown fibre spans
// between 0.5 * 2 = 1 and 1.5 * 2 = 3.
constexpr float kLengthMin = 0.5f;
constexpr float kLengthMax = 1.5f;
constexpr float kLengthMultiplier = 2.0f;

// The nodes chain through input0 by id (1 -> 2 -> 3 -> 4), with width1 as the root. The fixed seed
// gives the same scatter on every run, which the thread-count test relies on.
const char* const kGraph = R"(<kobu root="width1" seed="3"/>
    <import1 type="import"><id value="1"/><geometry value="sphere"/></import1>
    <scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="300"/></scatter1>
    <grow1 type="grow"><id value="3"/><input0 value="2"/><lengthMin value="0.5"/><lengthMax value="1.5"/>
      <lengthMultiplier value="2"/><lengthBias value="0.3"/></grow1>
    <width1 type="width"><id value="4"/><input0 value="3"/><baseWidth value="0.02"/><tipWidth value="0.01"/></width1>)";

class GroomExport : public ::testing::Test {
protected:
    // The 16 x 24 sphere is kept in m_sphere so the tests can measure root distances against the
    // same mesh that was written. EXPECT rather than ASSERT lets a failed write surface while the
    // test goes on.
    GroomExport() : m_scratch("groom_export"), m_sphere(kobu_test::uvSphereMesh(16, 24)) {
        HX::GeoContainer container;
        container.addObject(m_sphere);
        container.properties().load_string(kGraph);
        EXPECT_TRUE(HX::writeCacheFile(m_scratch.file("groom.fur"), container));
    }

    // Options come first and the input and output names last, as positional arguments. The PLY is
    // read back even after a nonzero status, so the caller's `valid` check explains what went
    // wrong.
    kobu_test::PlyCloud exportWith(const std::vector<std::string>& options,
                                   const std::string& output) {
        std::vector<std::string> arguments = options;
        arguments.push_back("groom.fur");
        arguments.push_back(output);
        const auto result = kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return kobu_test::readPly(m_scratch.file(output));
    }

    kobu_test::ScratchDirectory m_scratch;
    HX::GeoObject::Ptr m_sphere;
};

// The distance from `p` to the triangle (a, b, c), found independently of the library: the
// nearest of the plane projection (when inside) and the three edges.
float distanceToTriangle(const Imath::V3f& p, const Imath::V3f& a, const Imath::V3f& b,
                         const Imath::V3f& c) {
    // Projects p onto the edge's line and clamps the parameter to [0, 1], so the nearest point
    // stays on the segment. For example, with from (0,0,0), to (2,0,0) and p (3,1,0), t = 6/4 =
    // 1.5 is clamped to 1, and the distance is 1.
    const auto toSegment = [&p](const Imath::V3f& from, const Imath::V3f& to) {
        const Imath::V3f edge = to - from;
        const float t = std::clamp((p - from).dot(edge) / edge.length2(), 0.0f, 1.0f);
        return (from + t * edge - p).length();
    };
    const Imath::V3f normal = (b - a).cross(c - a).normalized();
    // Drops p onto the triangle's plane along the unit normal.
    const Imath::V3f projected = p - normal * (p - a).dot(normal);
    // The projection lies inside only if it is on the same side of all three edges, measured
    // against the normal that the winding a, b, c defines.
    const bool inside = (b - a).cross(projected - a).dot(normal) >= 0 &&
                        (c - b).cross(projected - b).dot(normal) >= 0 &&
                        (a - c).cross(projected - c).dot(normal) >= 0;
    // The edge distances are always taken. When the projection is inside, the perpendicular
    // distance competes with them, and the smaller one wins.
    const float edges = std::min({toSegment(a, b), toSegment(b, c), toSegment(c, a)});
    return inside ? std::min(edges, (projected - p).length()) : edges;
}

// The distance from `p` to the mesh, over every triangle of its polygons (fans).
float distanceToMesh(const HX::GeoObject& mesh, const Imath::V3f& p) {
    // Each mesh must carry P, numFaceVertices and vertexId, and vertexId lists each polygon's
    // corners one after another.
    const auto& points = mesh.findAttribute<Imath::V3f>("P")->values();
    const auto& sizes = mesh.findAttribute<std::int32_t>("numFaceVertices")->values();
    const auto& ids = mesh.findAttribute<std::int32_t>("vertexId")->values();
    float nearest = std::numeric_limits<float>::max();
    std::size_t corner = 0;
    // Each polygon is split into a fan around its first corner, giving size - 2 triangles. A quad
    // yields (0,1,2) and (0,2,3), for k = 1 and 2. Polygons with fewer than three corners add
    // none.
    for (const std::int32_t size : sizes) {
        for (std::int32_t k = 1; k + 1 < size; ++k) {
            nearest = std::min(nearest,
                               distanceToTriangle(p, points[ids[corner]], points[ids[corner + k]],
                                                  points[ids[corner + k + 1]]));
        }
        // Moves to the first corner of the next polygon in vertexId.
        corner += static_cast<std::size_t>(size);
    }
    return nearest;
}

// The first three columns of a PLY row are taken as x, y and z.
Imath::V3f position(const kobu_test::PlyCloud& cloud, std::size_t point) {
    const auto& row = cloud.rows[point];
    return Imath::V3f(row[0], row[1], row[2]);
}

TEST_F(GroomExport, FibresStandOnTheMeshWithTheirLengthsAndWidths) {
    // The multiplier of 3 scales the widths, so the radius check below expects three times the
    // graph's baseWidth and tipWidth.
    const auto cloud = exportWith({"--multiplier", "3"}, "cloud.ply");
    ASSERT_TRUE(cloud.valid) << cloud.error;
    // More than 100 whole fibres, with no partial block at the end.
    ASSERT_GT(cloud.count, 100u * kVerticesPerFibre);
    ASSERT_EQ(cloud.count % kVerticesPerFibre, 0u);

    for (std::size_t root = 0; root < cloud.count; root += kVerticesPerFibre) {
        const Imath::V3f base = position(cloud, root);
        // Each root must lie on the sphere's surface, to within 1e-5.
        ASSERT_LT(distanceToMesh(*m_sphere, base), 1e-5f) << "root " << root / kVerticesPerFibre;

        // The root-to-tip distance must fall in [1, 3], with 1e-4 of slack.
        const float length = (position(cloud, root + kVerticesPerFibre - 1) - base).length();
        ASSERT_GE(length, kLengthMin * kLengthMultiplier - 1e-4f);
        ASSERT_LE(length, kLengthMax * kLengthMultiplier + 1e-4f);
        const float spacing = (position(cloud, root + 1) - base).length();
        // The first segment must be a tenth of that root-to-tip distance, which means the ten
        // segments share it evenly.
        ASSERT_NEAR(spacing, length / 10.0f, 1e-4f);

        // The radius at the root comes from baseWidth and the radius at the tip from tipWidth,
        // each scaled by --multiplier.
        ASSERT_FLOAT_EQ(cloud.value(root, "radius"), 3 * 0.02f);
        ASSERT_FLOAT_EQ(cloud.value(root + kVerticesPerFibre - 1, "radius"), 3 * 0.01f);
        // Exact equality: every point of a fibre carries its root's ny.
        for (int v = 1; v < kVerticesPerFibre; ++v) {
            ASSERT_EQ(cloud.value(root + v, "ny"), cloud.value(root, "ny"))
                << "one normal per fibre";
        }
    }
}

TEST_F(GroomExport, TheCloudDoesNotDependOnTheThreadCount) {
    // One thread against all threads (0), and all threads twice, so differences between runs are
    // caught as well as differences between thread counts.
    exportWith({"--threads", "1"}, "one.ply");
    exportWith({"--threads", "0"}, "all.ply");
    exportWith({"--threads", "0"}, "again.ply");
    const std::string one = kobu_test::readText(m_scratch.file("one.ply"));
    // The size floor keeps two empty or near-empty files from passing as equal.
    ASSERT_GT(one.size(), 10000u);
    EXPECT_TRUE(one == kobu_test::readText(m_scratch.file("all.ply")));
    EXPECT_TRUE(one == kobu_test::readText(m_scratch.file("again.ply")));
}

}  // namespace
