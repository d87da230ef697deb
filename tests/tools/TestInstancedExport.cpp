// The exporter on instanced fur: a few grown fibres copied onto points scattered over a
// sphere, run through the hxKobuGenPTC binary and compared with the clouds of the fibres
// alone and of fibres grown from the points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "PlyReader.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

constexpr int kVerticesPerFibre = 11;  // the default 10 segments

/// The graph of every run, with `root` as its root: "points" scattered over the sphere,
/// "source" fibres grown and widened from a sparser scatter, "markers" grown from the points
/// (their roots mark where the points are), and "copies" of the source fibres on the points,
/// aligned along y so that each copy is the source moved by its point.
std::string graph(const std::string& root) {
    return R"(<kobu root=")" + root + R"(" seed="3" graph_owner="furShape"/>
    <sphere type="import"><id value="1"/><geometry value="sphere"/></sphere>
    <points type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="40"/></points>
    <markers type="grow"><id value="3"/><input0 value="2"/></markers>
    <sparse type="scatter"><id value="4"/><input0 value="1"/><densityMultiplier value="3"/><seed value="9"/></sparse>
    <grown type="grow"><id value="5"/><input0 value="4"/><lengthMin value="0.2"/><lengthMax value="0.4"/></grown>
    <source type="width"><id value="6"/><input0 value="5"/><baseWidth value="0.02"/><tipWidth value="0.01"/></source>
    <copies type="instance"><id value="7"/><input0 value="2"/><input1 value="6"/>
      <alignment value="[0, 1, 0]"/></copies>)";
}

class InstancedExport : public ::testing::Test {
protected:
    InstancedExport() : m_scratch("instanced_export") {}

    kobu_test::PlyCloud exportRoot(const std::string& root) {
        HX::GeoContainer container;
        container.addObject(kobu_test::uvSphereMesh(16, 24));
        container.properties().load_string(graph(root).c_str());
        const std::string fur = root + ".fur";
        EXPECT_TRUE(HX::writeCacheFile(m_scratch.file(fur), container));
        const auto result =
            kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, {fur, root + ".ply"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
        return kobu_test::readPly(m_scratch.file(root + ".ply"));
    }

    kobu_test::ScratchDirectory m_scratch;
};

Imath::V3f position(const kobu_test::PlyCloud& cloud, std::size_t point) {
    const auto& row = cloud.rows[point];
    return Imath::V3f(row[0], row[1], row[2]);
}

// Every copy is the whole source cloud moved onto one point, with the source's radii and
// normals, and every point carries exactly one copy.
TEST_F(InstancedExport, CopiesOnPointsReachTheCloudLikeOtherFibres) {
    const auto source = exportRoot("source");
    const auto markers = exportRoot("markers");
    const auto copies = exportRoot("copies");
    ASSERT_TRUE(source.valid && markers.valid && copies.valid) << copies.error;
    ASSERT_GT(source.count, 0u);
    ASSERT_EQ(markers.count % kVerticesPerFibre, 0u);
    std::vector<Imath::V3f> points;
    for (std::size_t root = 0; root < markers.count; root += kVerticesPerFibre) {
        points.push_back(position(markers, root));
    }
    ASSERT_GT(points.size(), 10u);
    ASSERT_EQ(copies.count, points.size() * source.count);

    std::vector<bool> taken(points.size(), false);
    for (std::size_t copy = 0; copy < points.size(); ++copy) {
        const std::size_t first = copy * source.count;
        const Imath::V3f shift = position(copies, first) - position(source, 0);
        std::size_t point = 0;
        while (point < points.size() && (points[point] - shift).length() > 1e-4f) {
            ++point;
        }
        ASSERT_LT(point, points.size()) << "copy " << copy << " sits on no point";
        EXPECT_FALSE(taken[point]) << "point " << point << " has two copies";
        taken[point] = true;
        for (std::size_t v = 0; v < source.count; ++v) {
            const Imath::V3f expected = position(source, v) + shift;
            ASSERT_LT((position(copies, first + v) - expected).length(), 1e-4f) << "vertex " << v;
            ASSERT_FLOAT_EQ(copies.value(first + v, "radius"), source.value(v, "radius"));
            ASSERT_NEAR(copies.value(first + v, "ny"), source.value(v, "ny"), 1e-5f);
        }
    }
}

}  // namespace
