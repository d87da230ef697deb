#include "nodes/convert/StrandsToFibres.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/Attribute.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

using kobu::convert::strandsToFibres;
using kobu::convert::StrandsToFibresSettings;

/// A Strands object of straight curves up the y axis, curve c standing at x = c, each with the
/// given point count; every curve is posed by a quarter turn about z (+x into +y) and lifted
/// by 3 in z.
HX::GeoObject::Ptr makeStrands(const std::vector<int>& pointCounts) {
    auto strands = std::make_shared<HX::GeoObject>("guides", HX::Strands);
    auto& counts =
        strands->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues();
    auto& points = strands->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues();
    auto& normals = strands->createAttribute<Imath::V3f>("N", 0, HX::Static)->writableValues();
    auto& offsets =
        strands->createAttribute<Imath::V3f>("motion_offset", 0, HX::Static)->writableValues();
    auto& rotations =
        strands->createAttribute<float>("motion_rotation", 0, HX::Static)->writableValues();
    auto& widths = strands->createAttribute<float>("width", 0, HX::Static)->writableValues();
    for (std::size_t c = 0; c < pointCounts.size(); ++c) {
        counts.push_back(pointCounts[c]);
        for (int k = 0; k < pointCounts[c]; ++k) {
            points.emplace_back(static_cast<float>(c), static_cast<float>(k), 0.0f);
        }
        normals.emplace_back(0.0f, 1.0f, 0.0f);
        offsets.emplace_back(0.0f, 0.0f, 3.0f);
        rotations.insert(rotations.end(), {0, 1, 0, -1, 0, 0, 0, 0, 1});
        widths.push_back(0.5f + static_cast<float>(c));
    }
    return strands;
}

template <typename T>
std::vector<T> valuesOf(const HX::GeoObject& object, const std::string& name) {
    const auto attribute = object.findAttribute<T>(name);
    EXPECT_TRUE(attribute) << name;
    return attribute ? attribute->values() : std::vector<T>();
}

HX::GeoObject::Ptr convert(const hxKobuStrandSystem& system, StrandsToFibresSettings settings) {
    auto fibres = std::make_shared<HX::GeoObject>("guides_fur", HX::Fibres);
    std::string error;
    EXPECT_TRUE(strandsToFibres(system, settings, fibres, error)) << error;
    return fibres;
}

TEST(StrandsToFibres, OneFibrePerStrandWithRepeatedEnds) {
    const hxKobuStrandSystem threeOfFive(*makeStrands({5, 5, 5}), 0);
    const auto plain = convert(threeOfFive, {});
    EXPECT_EQ(valuesOf<std::int32_t>(*plain, "numVertices"), (std::vector<std::int32_t>{5, 5, 5}));
    EXPECT_EQ(valuesOf<std::int32_t>(*plain, "rootID"), (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(valuesOf<float>(*plain, "id"), (std::vector<float>{0, 1, 2}));
    const auto strandu = valuesOf<float>(*plain, "strandu");
    ASSERT_EQ(strandu.size(), 15u);
    EXPECT_EQ(std::vector<float>(strandu.begin() + 5, strandu.begin() + 10),
              (std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(valuesOf<float>(*plain, "length"), (std::vector<float>{4, 4, 4}));
    // The system's per-strand values stay on the object, as in a Strands object.
    EXPECT_EQ(valuesOf<float>(*plain, "width"), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(valuesOf<float>(*plain, "s"), (std::vector<float>{0, 0, 0}));

    // Built with one repeated end, a curve of 1 point has no strand points: it makes no fibre
    // but keeps its id, and the others get their root twice and their tip once more.
    const hxKobuStrandSystem withGap(*makeStrands({7, 1, 7}), 1);
    StrandsToFibresSettings repeated;
    repeated.repeatEnds = 1;
    const auto gapped = convert(withGap, repeated);
    EXPECT_EQ(valuesOf<std::int32_t>(*gapped, "numVertices"), (std::vector<std::int32_t>{7, 7}));
    EXPECT_EQ(valuesOf<float>(*gapped, "id"), (std::vector<float>{0, 2}));
    const auto positions = valuesOf<Imath::V3f>(*gapped, "P");
    ASSERT_EQ(positions.size(), 14u);
    EXPECT_EQ(positions[7], Imath::V3f(2, 1, 0)) << "the second fibre's root, repeated";
    EXPECT_EQ(positions[8], Imath::V3f(2, 1, 0));
    EXPECT_EQ(positions[13], Imath::V3f(2, 5, 0)) << "the repeated tip";
    const auto gappedU = valuesOf<float>(*gapped, "strandu");
    EXPECT_EQ(gappedU[7], 0.0f);
    EXPECT_EQ(gappedU[8], 0.0f);
    EXPECT_EQ(gappedU[13], 1.0f);
}

TEST(StrandsToFibres, PosesAreUndoneOrKeptAsMotion) {
    const hxKobuStrandSystem system(*makeStrands({2}), 0);

    // Without posing the fibre keeps the strand's points and gets no motion.
    const auto still = convert(system, {});
    EXPECT_EQ(valuesOf<Imath::V3f>(*still, "P"), (std::vector<Imath::V3f>{{0, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(valuesOf<Imath::V3f>(*still, "motion_offset"), (std::vector<Imath::V3f>{{0, 0, 0}}));
    EXPECT_EQ(valuesOf<float>(*still, "motion_rotation"),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Taken back to its reference place and given its pose as motion: the motion pass of the
    // graph puts it back where the strand is.
    StrandsToFibresSettings posed;
    posed.undoPose = true;
    posed.posed = true;
    const auto moving = convert(system, posed);
    // (p − p0)·Rᵀ + p0 − T: the segment (0, 1, 0) turns back into (1, 0, 0), 3 lower.
    EXPECT_EQ(valuesOf<Imath::V3f>(*moving, "P"),
              (std::vector<Imath::V3f>{{0, 0, -3}, {1, 0, -3}}));
    EXPECT_EQ(valuesOf<Imath::V3f>(*moving, "motion_offset"), (std::vector<Imath::V3f>{{0, 0, 3}}));
    EXPECT_EQ(valuesOf<float>(*moving, "motion_rotation"),
              (std::vector<float>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
}

TEST(StrandsToFibres, RefusesMoreVerticesThanAnObjectCanHold) {
    const hxKobuStrandSystem system(*makeStrands({2, 2}), 0);
    StrandsToFibresSettings huge;
    huge.repeatEnds = 1 << 30;
    auto fibres = std::make_shared<HX::GeoObject>("guides_fur", HX::Fibres);
    std::string error;
    EXPECT_FALSE(strandsToFibres(system, huge, fibres, error));
    EXPECT_NE(error.find("guides"), std::string::npos) << error;
    EXPECT_FALSE(fibres->hasAttribute("P"));
}

}  // namespace
