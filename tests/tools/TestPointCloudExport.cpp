/*
 * Tests exportPointCloud, which turns the Fibres objects of a GeoContainer into a PLY cloud with
 * one point per vertex, carrying its fibre's normal and a radius taken from a constant or from the
 * vertex widths. Each test builds a container with the fibres helper or addAwkwardGroom, exports
 * it through exportAndRead into a scratch directory named after the test, and checks the cloud
 * read back together with the counts kept in m_outcome. writePointByPoint builds a reference file
 * through the one-point-per-call Ptc interface, and the bulk exporter must match it byte for byte
 * at every thread count. Other tests cover skipped objects, releaseUnexportedAttributes and a
 * failing write.
 */
#include "PointCloudExport.h"

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "PlyReader.h"
#include "ptc/PtcApi.h"
#include "ToolRunner.h"

namespace {

// A Fibres object with fibres of the given vertex counts: vertex v at (v, 0, 0), fibre f's
// normal (0, f, 0), and, when `width` is not negative, every vertex that width.
HX::GeoObject::Ptr fibres(const std::string& name, std::vector<int> counts, float width) {
    // P holds one point per vertex, the sum of counts, while N holds one normal per fibre.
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
    // Created empty and replaced by counts as given, so a negative count reaches the exporter
    // unchanged.
    object->createAttribute<int>("numVertices", 0, HX::Static)->writableValues() = counts;
    if (width >= 0) {
        object->createAttribute<float>("width", static_cast<std::size_t>(total), HX::Static)
            ->writableValues()
            .assign(static_cast<std::size_t>(total), width);
    }
    return object;
}

// Reads the whole file as raw bytes for an exact comparison; a missing file gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Adds two objects of about 70,000 vertices in all, so that they span several chunks of the bulk
// writer, with fibres of 0 to 40 vertices, some NaN and infinite positions and some negative
// widths; the second object has no widths and runs on the first one's last radius.
void addAwkwardGroom(HX::GeoContainer& container) {
    std::vector<int> counts;
    for (int f = 0; f < 3000; ++f) {
        // Counts run from 0 to 40; 7919 is not a multiple of 41, so a count is 0 only when f is.
        counts.push_back((f * 7919) % 41);
    }
    auto first = fibres("first", counts, 0.1f);
    auto& points = first->findAttribute<Imath::V3f>("P")->writableValues();
    auto& widths = first->findAttribute<float>("width")->writableValues();
    for (std::size_t v = 0; v < points.size(); ++v) {
        // Widths cycle from 0 to 0.096, and every 1013th vertex from 5 drops below zero: vertex 5
        // gets 0.005 - 1 = -0.995.
        widths[v] = 0.001f * static_cast<float>(v % 97) - (v % 1013 == 5 ? 1.0f : 0.0f);
        // Every 877th vertex from 3 loses a finite y: NaN at odd indices (3) and infinity at even
        // ones (880).
        if (v % 877 == 3) {
            points[v].y = v % 2 ? std::numeric_limits<float>::quiet_NaN()
                                : std::numeric_limits<float>::infinity();
        }
    }
    container.addObject(first);
    // 1,500 fibres of 11 vertices with no width attribute.
    container.addObject(fibres("second", std::vector<int>(1500, 11), -1.0f));
}

// The same cloud written one point per call, as a loaded library would receive it.
void writePointByPoint(HX::GeoContainer& container, const GenPtcRequest& request) {
    // The single float channel "_area", filled with each point's radius.
    const char* types[] = {"float"};
    const char* names[] = {"_area"};
    PtcPointCloud cloud = PtcCreatePointCloudFile(request.outputPath.c_str(), 1, types, names,
                                                  nullptr, nullptr, nullptr);
    // Radius starts at 1 and is carried across vertices and objects, so a vertex with no width
    // takes the last radius set.
    float radius = 1.0f;
    for (container.beginObjects(HX::Fibres); !container.atEnd(); container.nextObject()) {
        const HX::GeoObject& object = *container.currentObject();
        const auto& points = object.findAttribute<Imath::V3f>("P")->values();
        const auto& normals = object.findAttribute<Imath::V3f>("N")->values();
        const auto& counts = object.findAttribute<int>("numVertices")->values();
        const auto widths = object.findAttribute<float>("width");
        std::size_t v = 0;
        for (std::size_t f = 0; f < counts.size(); ++f) {
            for (int j = 0; j < counts[f]; ++j, ++v) {
                // A width is scaled by the multiplier; without widths the previous radius is kept.
                radius = widths ? request.multiplier * widths->values()[v] : radius;
                Imath::V3f position = points[v];
                Imath::V3f normal = normals[f];
                float area = radius;
                // Only y is tested because only y is ever made non-finite; such points and
                // negative radii are left out.
                if (std::isfinite(position.y) && radius >= 0.0f) {
                    ASSERT_EQ(PtcWriteDataPoint(cloud, &position.x, &normal.x, radius, &area), 1);
                }
            }
        }
    }
    PtcFinishPointCloudFile(cloud);
}

class PointCloudExport : public ::testing::Test {
protected:
    // The scratch directory is named after the current test, so no two tests share files.
    PointCloudExport()
        : m_scratch("export_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // The request is taken by value and its output path replaced by cloud.ply; the outcome is kept
    // for the test to check.
    kobu_test::PlyCloud exportAndRead(HX::GeoContainer& container, GenPtcRequest request) {
        request.outputPath = m_scratch.file("cloud.ply");
        m_outcome = exportPointCloud(container, request);
        return kobu_test::readPly(request.outputPath);
    }

    kobu_test::ScratchDirectory m_scratch;
    PointCloudExportOutcome m_outcome;
};

// With widths 0.1 × 2 gives 0.2, and the width-less object after the mesh runs on that 0.2; a
// constant radius of 0.5 is not multiplied by 3; with neither, the radius is 1.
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

// Fibres {2, 0, 3} give points at x = 0 to 4; fibre 2's normal (0, 2, 0) follows fibre 0's
// directly, and the empty fibre is not counted as written.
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

// Each of the five is unusable: no N, 3 points for 4 vertices, 1 width for 2 vertices, a negative
// count, and a float numVertices; only "good" reaches the cloud.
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

// A width attribute of 1 value for 3 vertices passes with a constant radius and is skipped once
// widths are read.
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

TEST_F(PointCloudExport, BulkWritingGivesThePointByPointCloudAtEveryThreadCount) {
    HX::GeoContainer container;
    addAwkwardGroom(container);
    GenPtcRequest request;
    request.multiplier = 3.0f;
    request.writeArea = true;
    request.outputPath = m_scratch.file("expected.ply");
    writePointByPoint(container, request);
    const std::string expected = fileBytes(request.outputPath);
    // 1u << 20 is 1 MiB.
    ASSERT_GT(expected.size(), 1u << 20) << "the groom spans several chunks";

    for (const int threads : {1, 2, 3, 8}) {
        // Caps TBB at this many threads until the end of the iteration.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                        static_cast<std::size_t>(threads));
        request.outputPath = m_scratch.file("bulk.ply");
        m_outcome = exportPointCloud(container, request);
        EXPECT_TRUE(fileBytes(request.outputPath) == expected) << threads << " threads";
        EXPECT_EQ(m_outcome.pointsWritten, kobu_test::readPly(request.outputPath).count);
        EXPECT_GT(m_outcome.pointsUnrenderable, 0u);
        // Fibre f of the first object is empty when f is a multiple of 41: 74 of 3,000.
        EXPECT_EQ(m_outcome.fibresWritten, 3000u - 74u + 1500u) << threads << " threads";
    }
}

// Dropping attributes the export never reads must leave the fibres' exported attributes and the
// mesh's attributes in place, and give the same cloud.
TEST_F(PointCloudExport, ReleasingWhatIsNotWrittenKeepsTheCloudAndOtherObjects) {
    HX::GeoContainer container;
    addAwkwardGroom(container);
    GenPtcRequest request;
    request.writeArea = true;
    exportAndRead(container, request);
    const std::string before = fileBytes(m_scratch.file("cloud.ply"));
    HX::GeoObject& first = *container.getObject("first");
    first.createAttribute<float>("strandu", 3, HX::Static);
    first.createAttribute<float>("guides_weights", 27, HX::Static);
    auto mesh = std::make_shared<HX::GeoObject>("body", HX::Mesh);
    mesh->createAttribute<float>("s", 4, HX::Static);
    container.addObject(mesh);

    releaseUnexportedAttributes(container);

    std::set<std::string> kept;
    first.attributeNames(kept);
    EXPECT_EQ(kept, (std::set<std::string>{"N", "P", "numVertices", "objectId", "width"}));
    EXPECT_TRUE(mesh->hasAttribute("s")) << "only fibres are exported";
    exportAndRead(container, request);
    EXPECT_TRUE(fileBytes(m_scratch.file("cloud.ply")) == before);
}

TEST_F(PointCloudExport, AWriteErrorAbandonsTheCloudAndLeavesNoFile) {
    HX::GeoContainer container;
    addAwkwardGroom(container);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    GenPtcRequest request;
    request.outputPath = m_scratch.file("cloud.ply");
    // The temporary cannot grow past 256 KiB: writes fail with EFBIG.
    rlimit small = saved;
    // 256 << 10 = 262,144 bytes, well below the groom's cloud.
    small.rlim_cur = 256 << 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    m_outcome = exportPointCloud(container, request);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    // The cloud was created but not finished, some points failed, and the directory is left empty.
    EXPECT_TRUE(m_outcome.created);
    EXPECT_FALSE(m_outcome.finished);
    EXPECT_GT(m_outcome.pointsFailed, 0u);
    EXPECT_LT(m_outcome.pointsWritten, 20000u);
    EXPECT_TRUE(std::filesystem::is_empty(m_scratch.path())) << "neither cloud nor temporary";
}

}  // namespace
