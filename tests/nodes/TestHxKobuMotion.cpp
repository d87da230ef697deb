#include "nodes/hxKobuMotion.h"

#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "ShapingTestGraph.h"
#include "nodes/motion/WindGust.h"

namespace {

using kobu_test::expectNear;
using kobu_test::FibresBuilder;
using kobu_test::uprightCurve;
using kobu_test::valuesOf;

/// The fibre positions after the motion node at time 3, posed by the graph's motion pass.
std::vector<Imath::V3f> blown(const HX::GeoObject::Ptr& fibres, const std::string& parameters) {
    return valuesOf<Imath::V3f>(
        kobu_test::shaped("motion", fibres, "<time value=\"3\"/>" + parameters), "fib", "P");
}

}  // namespace

TEST(hxKobuMotion, NoWindLeavesFibresUnchanged) {
    const auto fibres = kobu_test::randomFibres(50, 3);
    const std::vector<Imath::V3f> before = fibres->findAttribute<Imath::V3f>("P")->values();
    for (const char* calm : {"<wind value=\"0\"/>", "<motion value=\"0\"/>"}) {
        const std::vector<Imath::V3f> after = blown(fibres, calm);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t v = 0; v < after.size(); ++v) {
            expectNear(after[v], before[v], 1e-6f);
        }
    }
}

// The wind blows in world orientation: an upright fibre posed by a quarter turn that takes z
// to x lies along x, and a wind along +y (no spread, no falloff) adds the gust strength at its
// unposed root to that segment, which keeps its length.
TEST(hxKobuMotion, WindBlowsInThePoseFrame) {
    const Imath::V3f root(0.2f, 0.4f, 0.6f);
    const auto fibres = FibresBuilder("fib").fibre(uprightCurve(root, 2, 2.0f)).build();
    const Imath::M33f zToX(0, 0, -1, 0, 1, 0, 1, 0, 0);
    const Imath::V3f offset(5, 0, 0);
    kobu_test::setValues(*fibres, "motion_rotation",
                         std::vector<float>(zToX.getValue(), zToX.getValue() + 9));
    kobu_test::setValues(*fibres, "motion_offset", std::vector<Imath::V3f>{offset});
    const std::vector<Imath::V3f> p = blown(
        fibres, "<motion value=\"1\"/><falloff value=\"0\"/><direction value=\"[0, 1, 0]\"/>");
    ASSERT_EQ(p.size(), 2u);
    const kobu::motion::WindGust gust = kobu::motion::WindGust::at(root, 1.0f, 3.0f * 0.01f);
    ASSERT_GT(gust.strength, 0.01f);
    expectNear(p[0], root + offset);
    expectNear(p[1], root + offset + 2.0f * Imath::V3f(2.0f, gust.strength, 0).normalized());
}

TEST(hxKobuMotion, SameFibresWithOneThreadAndWithAllThreads) {
    kobu_test::expectSameWithOneThreadAndAllThreads(
        "motion", kobu_test::randomFibres(4000, 17),
        "<time value=\"3\"/><motion value=\"2\"/><spread value=\"0.5\"/>"
        "<scale value=\"0.2\"/><wind value=\"1 + $strandu\"/>");
}
