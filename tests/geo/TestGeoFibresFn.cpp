/*
 * Tests GeoFibresFn on Fibres objects: "numVertices" gives each fibre's vertex count, an optional
 * "rootID" overrides where each fibre starts, and "strandu" gives each vertex's parameter along
 * its fibre. fibreSegment searches those parameters for a segment and fraction, and
 * evaluateAlongFibre uses that segment to interpolate per-vertex attributes with Catmull-Rom,
 * while one-value and one-per-fibre attributes are read directly. A last test checks
 * catmullRomPoint and catmullRomTangent on their own.
 */
#include "geo/GeoFibresFn.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"

#include "geo/CatmullRom.h"
#include "geo/ObjectType.h"

namespace {

// Positions along these fibres are exact to float precision.
void expectNear(const Imath::V3f& actual, const Imath::V3f& expected, float tolerance = 1e-6f) {
    kobu_test::expectNear(actual, expected, tolerance);
}

using HX::GeoFibresFn;
using HX::GeoObject;
using Imath::V3f;

// The "numVertices" attribute is created empty and then given the counts, so its length is the
// fibre count.
GeoObject::Ptr fibres(const std::vector<std::int32_t>& vertexCounts) {
    auto object = std::make_shared<GeoObject>("fibres", HX::Fibres);
    object->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues() =
        vertexCounts;
    return object;
}

void setFloats(GeoObject& object, const char* name, std::vector<float> values) {
    object.createAttribute<float>(name, 0, HX::Static)->writableValues() = std::move(values);
}

void setVectors(GeoObject& object, const char* name, std::vector<V3f> values) {
    object.createAttribute<V3f>(name, 0, HX::Static)->writableValues() = std::move(values);
}

TEST(GeoFibresFn, RootIndexSumsCountsOrReadsRootIds) {
    const auto object = fibres({5, 7, 3});
    const GeoFibresFn summed(object);
    EXPECT_EQ(summed.fibreRootIndex(0), 0);
    // Without "rootID", fibre 2 starts after the 5 + 7 = 12 vertices of the fibres before it.
    EXPECT_EQ(summed.fibreRootIndex(2), 12);
    EXPECT_EQ(summed.fibreVertexCount(1), 7);
    // Fibres outside the range report 0 for both root and count instead of failing.
    for (const int outside : {-1, 3}) {
        EXPECT_EQ(summed.fibreRootIndex(outside), 0);
        EXPECT_EQ(summed.fibreVertexCount(outside), 0);
    }
    // Once "rootID" exists its values are used as given, even in descending order.
    object->createAttribute<std::int32_t>("rootID", 0, HX::Static)->writableValues() = {20, 10, 0};
    EXPECT_EQ(GeoFibresFn(object).fibreRootIndex(2), 0) << "stored root indices win";
    EXPECT_EQ(GeoFibresFn(object).fibreRootIndex(0), 20);

    // With no "numVertices" at all, every fibre reports zero.
    const GeoFibresFn withoutCounts(std::make_shared<GeoObject>("empty", HX::Fibres));
    EXPECT_EQ(withoutCounts.fibreRootIndex(1), 0);
    EXPECT_EQ(withoutCounts.fibreVertexCount(0), 0);
}

TEST(GeoFibresFn, SegmentOfParameterAlongRepeatedEnds) {
    // The second fibre has repeated end values, as grown fibres do.
    const auto object = fibres({2, 5, 3});
    // Fibre 0 owns values 0 and 1, fibre 1 owns 0, 0, 0.5, 1, 1, and fibre 2 owns 0.2, 0.6, 1.
    setFloats(*object, "strandu", {0, 1, 0, 0, 0.5f, 1, 1, 0.2f, 0.6f, 1});
    const GeoFibresFn fn(object);
    struct Case {
        int fibre;
        float t;
        int segment;
        float fraction;
    };
    const Case cases[] = {{1, 0.0f, 1, 0.0f},
                          {1, 0.75f, 2, 0.5f},
                          {1, 1.0f, 4, 0.0f},
                          {1, 2.0f, 4, 0.0f},
                          {1, -1.0f, 1, 0.0f},
                          {0, 0.25f, 0, 0.25f},
                          // Before the fibre's first value: held at the root.
                          {2, 0.1f, 0, 0.0f},
                          {2, 0.4f, 0, 0.5f},
                          // A fibre outside the object has no values to search.
                          {3, 0.5f, 0, 0.0f}};
    for (const Case& c : cases) {
        // Segments count from the fibre's first vertex: for fibre 1, t = 0.75 lies between 0.5
        // (vertex 2) and 1 (vertex 3), giving fraction (0.75 - 0.5) / 0.5 = 0.5, while t at or
        // past 1 stops on vertex 4 and t at or below 0 on vertex 1, the last repeated value.
        const GeoFibresFn::Segment at = fn.fibreSegment(c.fibre, c.t);
        EXPECT_EQ(at.segment, c.segment) << "fibre " << c.fibre << " t " << c.t;
        EXPECT_FLOAT_EQ(at.fraction, c.fraction) << "fibre " << c.fibre << " t " << c.t;
    }
}

TEST(GeoFibresFn, EvaluatesConstantPerFibreAndPerVertexAttributes) {
    const auto object = fibres({4, 4});
    setFloats(*object, "strandu", {0, 1.0f / 3, 2.0f / 3, 1, 0, 1.0f / 3, 2.0f / 3, 1});
    // An attribute with one value, or with one value per fibre, is returned as stored whatever t
    // is.
    setVectors(*object, "constant", {V3f(1, 2, 3)});
    setVectors(*object, "perFibre", {V3f(1, 0, 0), V3f(0, 1, 0)});
    // Fibre 0 bends; fibre 1 is an evenly spaced straight line.
    const std::vector<V3f> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1},
                                     {0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 6}};
    setVectors(*object, "P", points);
    const GeoFibresFn fn(object);

    for (const float t : {0.0f, 0.4f, 1.0f}) {
        EXPECT_EQ(fn.evaluateAlongFibre("constant", 1, t), V3f(1, 2, 3));
        EXPECT_EQ(fn.evaluateAlongFibre("perFibre", 1, t), V3f(0, 1, 0));
    }
    // At a vertex's parameter the curve passes through the vertex.
    EXPECT_EQ(fn.evaluateAlongFibre("P", 0, 1.0f / 3), points[1]);
    EXPECT_EQ(fn.evaluateAlongFibre("P", 0, 1.0f), points[3]);
    // Inside the first segment the missing point before the root repeats the root.
    expectNear(fn.evaluateAlongFibre("P", 0, 1.0f / 6),
               HX::catmullRomPoint(points[0], points[0], points[1], points[2], 0.5f));
    // Between inner vertices of a straight, evenly spaced fibre the curve is the line.
    expectNear(fn.evaluateAlongFibre("P", 1, 0.5f), V3f(0, 0, 3));

    // A missing attribute also gives zero.
    EXPECT_EQ(fn.evaluateAlongFibre("missing", 0, 0.5f), V3f(0.0f));
    // Three values match neither one value, one per fibre, nor the eight vertices, so evaluation
    // cannot index it.
    setVectors(*object, "short", {V3f(1), V3f(2), V3f(3)});
    EXPECT_EQ(fn.evaluateAlongFibre("short", 1, 0.5f), V3f(0.0f))
        << "an attribute that cannot hold the fibre's vertices gives zero";
}

// Checks the segment from p1 to p2: t = 0 and 1 hit those points, and the normalised tangent
// agrees with a central difference of step 1e-3 inside the segment.
TEST(CatmullRom, PassesThroughInnerPointsAndDifferentiates) {
    const V3f p0(0, 0, 0), p1(1, 2, 0), p2(3, 1, 1), p3(4, 4, 2);
    EXPECT_EQ(HX::catmullRomPoint(p0, p1, p2, p3, 0.0f), p1);
    EXPECT_EQ(HX::catmullRomPoint(p0, p1, p2, p3, 1.0f), p2);
    // At the ends the tangent is along the neighbours' chord.
    expectNear(HX::catmullRomTangent(p0, p1, p2, p3, 0.0f), (p2 - p0).normalized());
    expectNear(HX::catmullRomTangent(p0, p1, p2, p3, 1.0f), (p3 - p1).normalized());
    for (const float t : {0.1f, 0.5f, 0.9f}) {
        const float h = 1e-3f;
        const V3f difference =
            HX::catmullRomPoint(p0, p1, p2, p3, t + h) - HX::catmullRomPoint(p0, p1, p2, p3, t - h);
        expectNear(HX::catmullRomTangent(p0, p1, p2, p3, t), difference.normalized(), 1e-3f);
    }
    // Four equal points give a zero-length derivative, which must come back as zero rather than a
    // normalised NaN.
    EXPECT_EQ(HX::catmullRomTangent(p1, p1, p1, p1, 0.5f), V3f(0.0f)) << "zero stays zero";
}

}  // namespace
