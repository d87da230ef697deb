/*
 * Checks that computing guide influences on a fibre object refuses to work when the rest positions
 * in Pref are fewer than the fibres. It then succeeds once Pref has one entry per fibre. A
 * one-curve guide system is prepared before computeStrandInfluences runs, and the failure reason
 * comes back through an output string.
 */
#include "engine/hxKobuStrandInfluences.h"

#include <gtest/gtest.h>

#include "GeometryBuilders.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

using Imath::V3f;
using kobu_test::FibresBuilder;
using kobu_test::StrandsBuilder;
using kobu_test::uprightCurve;

TEST(hxKobuStrandInfluences, RestArraysTooShortStoreNothingAndSayWhy) {
    const auto guideObject =
        StrandsBuilder("guides").curve(uprightCurve(V3f(0, 0, 0), 3)).guideSet(1, 2, 1).build();
    hxKobuStrandSystem guides(*guideObject, 0);
    guides.prepare();
    const auto fibres = FibresBuilder("fur")
                            .fibre(uprightCurve(V3f(0.1f, 0, 0), 3))
                            .fibre(uprightCurve(V3f(0.2f, 0, 0), 3))
                            .build();
    // One Pref entry for two fibres is too short.
    kobu_test::setValues(*fibres, "Pref", std::vector<V3f>{V3f(0.1f, 0, 0)});

    std::string failure;
    const auto state = computeStrandInfluences(guides, *fibres, 2, 0, failure);
    EXPECT_NE(failure.find("Influences of guides on fur need a rest position"), std::string::npos)
        << failure;
    EXPECT_EQ(state.totalWeight, nullptr);
    // Attributes of the right length would be reused downstream as if they had been computed.
    EXPECT_FALSE(fibres->hasAttribute("guides_indicies"));
    EXPECT_FALSE(fibres->hasAttribute("guides_weights"));
    EXPECT_FALSE(fibres->hasAttribute("guides_totalWeight"));

    // Two entries, one per fibre, are enough; each fibre's total weight then comes out as 1.
    kobu_test::setValues(*fibres, "Pref", std::vector<V3f>{V3f(0.1f, 0, 0), V3f(0.2f, 0, 0)});
    failure.clear();
    const auto computed = computeStrandInfluences(guides, *fibres, 2, 0, failure);
    EXPECT_TRUE(failure.empty()) << failure;
    ASSERT_NE(computed.totalWeight, nullptr);
    EXPECT_EQ(computed.totalWeight->values(), (std::vector<float>{1.0f, 1.0f}));
}

}  // namespace
