#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include "nodes/curl/CurlHelix.h"

using kobu::curl::CurlFibre;
using kobu::curl::CurlHelix;
using kobu::curl::CurlRandomness;
using kobu::curl::CurlShape;
using kobu::curl::CurlVariation;
using kobu_test::expectNear;

namespace {

/// A straight fibre of length 1 along x, normal z, in `segments` equal segments.
struct StraightFibre {
    std::vector<Imath::V3f> positions;
    std::vector<float> strandu;

    explicit StraightFibre(int segments) {
        for (int j = 0; j <= segments; ++j) {
            const float s = static_cast<float>(j) / static_cast<float>(segments);
            positions.emplace_back(s, 0.0f, 0.0f);
            strandu.push_back(s);
        }
    }
    CurlFibre view() {
        return CurlFibre{{positions.data(), strandu.data(), positions.size(), 0},
                         Imath::V3f(0, 0, 1)};
    }
};

void curl(StraightFibre& fibre, const CurlShape& shape, bool maintainLength = false,
          int trimmedEnds = 0, const CurlVariation& variation = CurlVariation()) {
    CurlHelix helix(CurlRandomness(), maintainLength, trimmedEnds);
    helix.apply(fibre.view(), variation, [&](int) { return shape; });
}

}  // namespace

// A wavelength equal to the fibre's length winds it exactly once: the vertex at arc length s
// sits at angle 2πs on a circle of radius `curl` about the fibre, the angle counted from the
// binormal; the root stays.
TEST(CurlHelix, OneTurnOverTheFibreLength) {
    StraightFibre fibre(8);
    curl(fibre, CurlShape());
    expectNear(fibre.positions[0], Imath::V3f(0.0f));
    for (int j = 1; j <= 8; ++j) {
        const double s = j / 8.0;
        const auto angle = static_cast<float>(2.0 * M_PI * s);
        expectNear(fibre.positions[j], Imath::V3f(static_cast<float>(s), 0.1f * std::sin(angle),
                                                  0.1f * std::cos(angle)));
    }
    expectNear(fibre.positions.back(), Imath::V3f(1.0f, 0.0f, 0.1f));
}

TEST(CurlHelix, ShapesOfTheHelix) {
    struct Case {
        const char* name;
        CurlShape shape;
        CurlVariation variation;
        Imath::V3f middle;  // the vertex at arc length 0.5
    };
    CurlShape planarAlongNormal;
    planarAlongNormal.uScale = 0.0f;
    planarAlongNormal.wavelength = 2.0f;  // a quarter turn at s = 0.5
    CurlShape tipOnly;
    tipOnly.rootCurl = 0.0f;  // half the amplitude at strandu 0.5
    CurlShape none;
    none.curl = 0.0f;
    const Case cases[] = {
        {"full turn", CurlShape(), CurlVariation(), {0.5f, 0.0f, -0.1f}},
        {"planar along the normal", planarAlongNormal, CurlVariation(), {0.5f, 0.1f, 0.0f}},
        {"root to tip profile", tipOnly, CurlVariation(), {0.5f, 0.0f, -0.05f}},
        {"no curl", none, CurlVariation(), {0.5f, 0.0f, 0.0f}},
        // Drawn reductions: amplitude 0.5, a quarter turn of phase, wavelength 1 − 0.5 = 0.5.
        {"drawn variation", CurlShape(), CurlVariation{0.5f, 0.25f, 0.5f}, {0.5f, 0.05f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StraightFibre fibre(8);
        curl(fibre, c.shape, false, 0, c.variation);
        expectNear(fibre.positions[4], c.middle);
        expectNear(fibre.positions[0], Imath::V3f(0.0f));
    }
}

TEST(CurlHelix, MaintainLengthKeepsEverySegment) {
    StraightFibre fibre(8);
    CurlShape strong;
    strong.curl = 0.5f;
    curl(fibre, strong, true);
    for (int j = 1; j <= 8; ++j) {
        EXPECT_NEAR((fibre.positions[j] - fibre.positions[j - 1]).length(), 0.125f, 1e-5f);
    }
    EXPECT_GT(std::abs(fibre.positions[4].z), 0.01f);
}

// A zero wavelength has no phase, and a fibre too short to frame has no directions: both are
// left as they are instead of turning NaN.
TEST(CurlHelix, FibresWithoutAHelixStayUnchanged) {
    CurlShape flat;
    flat.wavelength = 0.0f;
    StraightFibre zeroWavelength(8);
    curl(zeroWavelength, flat);
    StraightFibre fullyShifted(8);
    curl(fullyShifted, CurlShape(), false, 0, CurlVariation{0.0f, 0.0f, 1.0f});
    StraightFibre tooShortToFrame(2);
    curl(tooShortToFrame, CurlShape(), false, 2);
    for (const StraightFibre* fibre : {&zeroWavelength, &fullyShifted, &tooShortToFrame}) {
        const auto segments = static_cast<float>(fibre->positions.size() - 1);
        for (std::size_t j = 0; j < fibre->positions.size(); ++j) {
            EXPECT_EQ(fibre->positions[j], Imath::V3f(static_cast<float>(j) / segments, 0, 0));
        }
    }
}

TEST(CurlHelix, DrawsScaleWithTheirRandomness) {
    const CurlHelix helix(CurlRandomness{1.0f, 0.5f, 0.25f}, false, 0);
    Imath::Rand32 random(7);
    Imath::Rand32 same(7);
    const CurlVariation variation = helix.draw(random);
    EXPECT_FLOAT_EQ(variation.amplitudeReduction, same.nextf());
    EXPECT_FLOAT_EQ(variation.phase, 0.5f * same.nextf());
    EXPECT_FLOAT_EQ(variation.wavelengthShift, 0.25f * (2.0f * same.nextf() - 1.0f));
}
