#include "nodes/hxKobuCurl.h"

#include <cmath>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "ShapingTestGraph.h"

namespace {

using kobu_test::expectNear;
using kobu_test::FibresBuilder;
using kobu_test::uprightCurve;
using kobu_test::valuesOf;

/// A fibre of length 1 up z in 8 segments with normal x: its frame starts from up (y), and
/// the direction across both (the binormal) is −x.
HX::GeoObject::Ptr unitFibre() {
    return FibresBuilder("fib")
        .fibre(uprightCurve(Imath::V3f(0.0f), 9, 0.125f), Imath::V3f(1, 0, 0))
        .build();
}

/// The vertex at arc length `s` on a helix of `radius` and one turn per unit length.
Imath::V3f helixPoint(float s, float radius) {
    const float angle = 2.0f * static_cast<float>(M_PI) * s;
    return Imath::V3f(-radius * std::cos(angle), radius * std::sin(angle), s);
}

std::vector<Imath::V3f> curled(const HX::GeoObject::Ptr& fibres, const std::string& parameters) {
    return valuesOf<Imath::V3f>(kobu_test::shaped("curl", fibres, parameters), "fib", "P");
}

}  // namespace

// With the wavelength equal to the fibre's length the fibre turns exactly once, starting on
// the binormal; the root stays. A radius growing along the fibre comes through per vertex.
TEST(hxKobuCurl, OneTurnOverTheFibreLength) {
    const std::vector<Imath::V3f> p = curled(unitFibre(), "");
    ASSERT_EQ(p.size(), 9u);
    expectNear(p[0], Imath::V3f(0.0f));
    for (int j = 1; j <= 8; ++j) {
        const float s = static_cast<float>(j) / 8.0f;
        expectNear(p[j], helixPoint(s, 0.1f));
    }
    const std::vector<Imath::V3f> growing = curled(unitFibre(), "<curl value=\"0.2 * $strandu\"/>");
    ASSERT_EQ(growing.size(), 9u);
    expectNear(growing[4], helixPoint(0.5f, 0.1f));
    expectNear(growing[8], helixPoint(1.0f, 0.2f));
}

TEST(hxKobuCurl, MaintainLengthKeepsEverySegment) {
    const std::vector<Imath::V3f> p =
        curled(unitFibre(), "<curl value=\"0.3\"/><maintainLength value=\"true\"/>");
    ASSERT_EQ(p.size(), 9u);
    for (int j = 1; j <= 8; ++j) {
        EXPECT_NEAR((p[j] - p[j - 1]).length(), 0.125f, 1e-5f) << "segment " << j;
    }
    EXPECT_GT(std::abs(p[4].x), 0.05f);
}

// A wavelength of 0 has no phase: the fibre stays as it was instead of turning NaN.
TEST(hxKobuCurl, ZeroWavelengthLeavesTheFibre) {
    const auto fibres = unitFibre();
    EXPECT_EQ(curled(fibres, "<length value=\"0\"/>"),
              fibres->findAttribute<Imath::V3f>("P")->values());
}

// The helix is wound in the fibre's own frame, before its pose: a posed fibre ends as the
// unposed helix carried by the pose (the graph applies the pose to the result), its radius
// unchanged.
TEST(hxKobuCurl, PosedFibresCurlLikeUnposedOnes) {
    const Imath::M33f zToX(0, 0, -1, 0, 1, 0, 1, 0, 0);
    const Imath::V3f offset(3, 0, 0);
    const auto posed = unitFibre();
    std::vector<float> rotation(zToX.getValue(), zToX.getValue() + 9);
    kobu_test::setValues(*posed, "motion_rotation", rotation);
    kobu_test::setValues(*posed, "motion_offset", std::vector<Imath::V3f>{offset});
    const std::vector<Imath::V3f> p = curled(posed, "");
    ASSERT_EQ(p.size(), 9u);
    for (int j = 1; j <= 8; ++j) {
        expectNear(p[j], helixPoint(static_cast<float>(j) / 8.0f, 0.1f) * zToX + offset);
    }
}

TEST(hxKobuCurl, SameFibresWithOneThreadAndWithAllThreads) {
    kobu_test::expectSameWithOneThreadAndAllThreads(
        "curl", kobu_test::randomFibres(4000, 21, Imath::V3f(0, 1, 0)),
        "<curl value=\"0.05 + 0.1 * $strandu\"/><curlRandom value=\"1\"/><phaseRandom "
        "value=\"1\"/><lengthRandom value=\"0.5\"/><length value=\"0.3\"/><maintainLength "
        "value=\"true\"/>");
}

TEST(hxKobuCurl, FibresWithoutStranduAreReported) {
    const auto fibres = unitFibre();
    fibres->removeAttribute("strandu");
    EXPECT_EQ(kobu_test::shapingErrors("curl", fibres),
              "( shaper in None ) fib has no \"strandu\" for each of its 9 vertices.\n");
}
