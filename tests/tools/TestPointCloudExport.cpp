#include "PointCloudExport.h"

#include <gtest/gtest.h>

#include "PlyReader.h"
#include "ToolRunner.h"

namespace {

// A Fibres object with fibres of the given vertex counts: vertex v at (v, 0, 0), fibre f's
// normal (0, f, 0), and, when `width` is not negative, every vertex that width.
HX::GeoObject::Ptr fibres(const std::string& name, std::vector<int> counts, float width) {
    auto object = std::make_shared<HX::GeoObject>(name, HX::Fibres);
    int total = 0;
    for (const int count : counts) {
        total += count;
    }
    auto& points =
        object->createAttribute<Imath::V3f>("P", static_cast<std::size_t>(total), HX::Static)
            ->writableValues();
    for (int v = 0; v < total; ++v) {
        points[static_cast<std::size_t>(v)] = Imath::V3f(static_cast<float>(v), 0, 0);
    }
    auto& normals =
        object->createAttribute<Imath::V3f>("N", counts.size(), HX::Static)->writableValues();
    for (std::size_t f = 0; f < counts.size(); ++f) {
        normals[f] = Imath::V3f(0, static_cast<float>(f), 0);
    }
    object->createAttribute<int>("numVertices", 0, HX::Static)->writableValues() = counts;
    if (width >= 0) {
        object->createAttribute<float>("width", static_cast<std::size_t>(total), HX::Static)
            ->writableValues()
            .assign(static_cast<std::size_t>(total), width);
    }
    return object;
}

class PointCloudExport : public ::testing::Test {
protected:
    PointCloudExport()
        : m_scratch("export_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    kobu_test::PlyCloud exportAndRead(HX::GeoContainer& container, GenPtcRequest request) {
        request.outputPath = m_scratch.file("cloud.ply");
        m_outcome = exportPointCloud(container, request);
        return kobu_test::readPly(request.outputPath);
    }

    kobu_test::ScratchDirectory m_scratch;
    PointCloudExportOutcome m_outcome;
};

TEST_F(PointCloudExport, RadiusComesFromTheConstantOrTheRunningWidth) {
    HX::GeoContainer container;
    container.addObject(fibres("withWidth", {2}, 0.1f));
    container.addObject(std::make_shared<HX::GeoObject>("mesh", HX::Mesh));
    container.addObject(fibres("withoutWidth", {1}, -1.0f));

    GenPtcRequest widths;
    widths.multiplier = 2.0f;
    widths.writeArea = true;
    const auto running = exportAndRead(container, widths);
    ASSERT_TRUE(running.valid) << running.error;
    ASSERT_EQ(running.count, 3u);
    for (std::size_t point = 0; point < 3; ++point) {
        EXPECT_FLOAT_EQ(running.value(point, "radius"), 0.2f) << point;
        EXPECT_FLOAT_EQ(running.value(point, "_area"), 0.2f) << point;
    }

    GenPtcRequest constant;
    constant.hasRadius = true;
    constant.radius = 0.5f;
    constant.multiplier = 3.0f;
    const auto fixed = exportAndRead(container, constant);
    ASSERT_TRUE(fixed.valid);
    EXPECT_EQ(fixed.properties.size(), 7u) << "no channel without area";
    for (std::size_t point = 0; point < 3; ++point) {
        EXPECT_EQ(fixed.value(point, "radius"), 0.5f);
    }

    HX::GeoContainer noWidth;
    noWidth.addObject(fibres("plain", {1}, -1.0f));
    EXPECT_EQ(exportAndRead(noWidth, GenPtcRequest()).value(0, "radius"), 1.0f);
}

TEST_F(PointCloudExport, PointsFollowFibresAndTakeTheFibreNormal) {
    HX::GeoContainer container;
    container.addObject(fibres("a", {2, 0, 3}, 1.0f));
    const auto cloud = exportAndRead(container, GenPtcRequest());
    ASSERT_TRUE(cloud.valid);
    ASSERT_EQ(cloud.count, 5u);
    const float expectedNy[] = {0, 0, 2, 2, 2};  // the empty fibre 1 shifts nothing
    for (std::size_t point = 0; point < 5; ++point) {
        EXPECT_EQ(cloud.value(point, "x"), static_cast<float>(point));
        EXPECT_EQ(cloud.value(point, "ny"), expectedNy[point]);
    }
    EXPECT_EQ(m_outcome.fibresWritten, 2u);
    EXPECT_EQ(m_outcome.pointsWritten, 5u);
}

TEST_F(PointCloudExport, ObjectsThatCannotDescribeTheirFibresAreSkipped) {
    HX::GeoContainer container;
    auto noNormals = fibres("noNormals", {2}, 1.0f);
    noNormals->removeAttribute("N");
    auto shortPoints = fibres("shortPoints", {2, 2}, 1.0f);
    shortPoints->findAttribute<Imath::V3f>("P")->writableValues().resize(3);
    auto shortWidth = fibres("shortWidth", {2}, 1.0f);
    shortWidth->findAttribute<float>("width")->writableValues().resize(1);
    auto negative = fibres("negative", {2, -1}, 1.0f);
    auto wrongType = fibres("wrongType", {1}, 1.0f);
    wrongType->removeAttribute("numVertices");
    wrongType->createAttribute<float>("numVertices", 1, HX::Static);
    for (const auto& object : {noNormals, shortPoints, shortWidth, negative, wrongType}) {
        container.addObject(object);
    }
    container.addObject(fibres("good", {3}, 1.0f));

    const auto cloud = exportAndRead(container, GenPtcRequest());
    ASSERT_TRUE(cloud.valid);
    EXPECT_EQ(cloud.count, 3u);
    EXPECT_EQ(m_outcome.objectsSkipped, 5);
}

TEST_F(PointCloudExport, AConstantRadiusIgnoresWidthsItNeverReads) {
    HX::GeoContainer container;
    auto shortWidth = fibres("shortWidth", {2, 1}, 1.0f);
    shortWidth->findAttribute<float>("width")->writableValues().resize(1);
    container.addObject(shortWidth);

    GenPtcRequest constant;
    constant.hasRadius = true;
    constant.radius = 0.25f;
    const auto cloud = exportAndRead(container, constant);
    ASSERT_TRUE(cloud.valid);
    ASSERT_EQ(cloud.count, 3u);
    EXPECT_EQ(m_outcome.objectsSkipped, 0);
    EXPECT_EQ(cloud.value(2, "radius"), 0.25f);

    exportAndRead(container, GenPtcRequest());
    EXPECT_EQ(m_outcome.objectsSkipped, 1) << "widths that are read must cover every vertex";
}

}  // namespace
