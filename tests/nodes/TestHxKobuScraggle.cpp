#include "nodes/hxKobuScraggle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "ShapingTestGraph.h"
#include "nodes/common/NoiseField.h"

namespace {

using kobu_test::expectNear;
using kobu_test::FibresBuilder;
using kobu_test::uprightCurve;
using kobu_test::valuesOf;

const Imath::V3f kUp(0, 0, 1);

hxKobuData::Ptr scraggled(const HX::GeoObject::Ptr& fibres, const std::string& parameters) {
    return kobu_test::shaped("scraggle", fibres, parameters);
}

}  // namespace

// With frequency 0 the noise path stands still, so every vertex of a fibre gets the same push
// (the noise at its rest root, moved by 100 per fibre index, without its part along the rest
// normal); blended from nothing at the root to full at the tip, it tilts each upright fibre
// as a whole. The lengths are rewritten.
TEST(hxKobuScraggle, FrequencyZeroBendsEachFibreUniformly) {
    const Imath::V3f roots[] = {{0.3f, 0.0f, 0.1f}, {-2.0f, 1.0f, 0.0f}};
    auto fibres = FibresBuilder("fib")
                      .fibre(uprightCurve(roots[0], 5, 0.25f), kUp)
                      .fibre(uprightCurve(roots[1], 5, 0.25f), kUp)
                      .build();
    kobu_test::setValues(*fibres, "length", std::vector<float>{1.0f, 1.0f});
    const auto result = scraggled(fibres,
                                  "<scraggleFrequency value=\"0\"/><rootScraggle value=\"0\"/>"
                                  "<scraggle value=\"0.4\"/><maintainLength value=\"false\"/>");
    const std::vector<Imath::V3f> p = valuesOf<Imath::V3f>(result, "fib", "P");
    const std::vector<float> lengths = valuesOf<float>(result, "fib", "length");
    ASSERT_EQ(p.size(), 10u);
    ASSERT_EQ(lengths.size(), 2u);
    for (std::size_t f = 0; f < 2; ++f) {
        const float offset = 100.0f * static_cast<float>(f);
        const Imath::V3d noise =
            kobu::NoiseField::vectorNoise(Imath::V3d(roots[f] + Imath::V3f(offset)));
        const Imath::V3f push(static_cast<float>(noise.x), static_cast<float>(noise.y), 0.0f);
        for (std::size_t j = 0; j < 5; ++j) {
            const float u = 0.25f * static_cast<float>(j);
            expectNear(p[5 * f + j], roots[f] + u * (kUp + 0.4f * push));
        }
        EXPECT_NEAR(lengths[f], (kUp + 0.4f * push).length(), 1e-5f);
    }
}

// `percent` is the share of fibres scraggled, by each fibre's own draw: none at 0 (a fibre
// left alone keeps its length too), every one at 1.
TEST(hxKobuScraggle, PercentChoosesTheFibres) {
    const auto fibres = kobu_test::randomFibres(200, 5);
    const std::vector<Imath::V3f>& before = fibres->findAttribute<Imath::V3f>("P")->values();
    const auto none = scraggled(fibres, "<percent value=\"0\"/>");
    EXPECT_EQ(valuesOf<Imath::V3f>(none, "fib", "P"), before);
    EXPECT_EQ(valuesOf<float>(none, "fib", "length"),
              fibres->findAttribute<float>("length")->values());

    const std::vector<Imath::V3f> all =
        valuesOf<Imath::V3f>(scraggled(fibres, "<percent value=\"1\"/>"), "fib", "P");
    ASSERT_EQ(all.size(), before.size());
    std::size_t first = 0;
    for (const std::int32_t count : fibres->findAttribute<std::int32_t>("numVertices")->values()) {
        const std::size_t tip = first + static_cast<std::size_t>(count) - 1;
        EXPECT_EQ(all[first], before[first]);
        EXPECT_NE(all[tip], before[tip]) << "fibre from vertex " << first;
        first = tip + 1;
    }
}

TEST(hxKobuScraggle, SameFibresWithOneThreadAndWithAllThreads) {
    kobu_test::expectSameWithOneThreadAndAllThreads(
        "scraggle", kobu_test::randomFibres(4000, 9),
        "<scraggle value=\"0.1 + $strandu\"/><scraggleRandom value=\"1\"/>"
        "<percent value=\"0.6\"/><scraggleShift value=\"0.5\"/>");
}

TEST(hxKobuScraggle, FibresWithoutARestPoseAreReported) {
    const auto fibres = FibresBuilder("fib").fibre(uprightCurve(Imath::V3f(0.0f), 3)).build();
    fibres->removeAttribute("Nref");
    EXPECT_EQ(kobu_test::shapingErrors("scraggle", fibres),
              "( shaper in None ) fib has no rest pose (\"Pref\" and \"Nref\" for each of its 1 "
              "fibres) to scraggle from.\n");
}
