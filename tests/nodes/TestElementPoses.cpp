/*
 * Builds two-particle objects whose pose attributes "motion_offset", "motion_rotation" and "Pref"
 * are each full, absent or sized for the first particle only. It then checks that ElementPoses
 * counts an element as posed just when all three attributes cover it, and that a move carried
 * through a posed element's displacement lands in that element's offset instead of its position.
 */
#include "nodes/displacement/ElementPoses.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ExpectNear.h"

namespace {

using kobu::displacement::ElementPoses;

/// How long one pose attribute is made for two particles.
enum class Length { Full, Missing, OnlyFirst };

/// Two particles with identity poses, whose attribute `name` has the length `length`.
std::shared_ptr<HX::GeoObject> particles(const std::string& name, Length length) {
    auto object = std::make_shared<HX::GeoObject>("points", HX::Particles);
    object->createAttribute<Imath::V3f>("P", 2, HX::Static);
    const auto countOf = [&](const std::string& attribute) -> std::size_t {
        // Only the attribute under test is shortened: it gets one entry for OnlyFirst and none
        // otherwise, and in the Missing case it is never created, so its zero count is not used.
        return attribute != name ? 2 : length == Length::OnlyFirst ? 1 : 0;
    };
    const bool missing = length == Length::Missing;
    if (!(missing && name == "motion_offset")) {
        object->createAttribute<Imath::V3f>("motion_offset", countOf("motion_offset"), HX::Static);
    }
    if (!(missing && name == "motion_rotation")) {
        // Rotations are stored as nine floats per element, so the count is scaled by nine.
        auto& rotations = object
                              ->createAttribute<float>("motion_rotation",
                                                       9 * countOf("motion_rotation"), HX::Static)
                              ->writableValues();
        for (std::size_t i = 0; i < rotations.size(); i += 9) {
            // Indices 0, 4 and 8 of each block are the diagonal, so every stored rotation starts
            // as the identity.
            rotations[i] = rotations[i + 4] = rotations[i + 8] = 1.0f;
        }
    }
    if (!(missing && name == "Pref")) {
        object->createAttribute<Imath::V3f>("Pref", countOf("Pref"), HX::Static);
    }
    return object;
}

TEST(ElementPoses, PosesExactlyTheElementsTheBakeWillPose) {
    struct Case {
        const char* name;
        Length length;
        bool firstPosed, secondPosed;
    };
    // The empty name matches no attribute, so the first case gives every attribute two entries.
    const Case cases[] = {{"", Length::Full, true, true},
                          {"motion_offset", Length::Missing, false, false},
                          {"motion_rotation", Length::Missing, false, false},
                          {"Pref", Length::Missing, false, false},
                          {"motion_offset", Length::OnlyFirst, true, false},
                          {"motion_rotation", Length::OnlyFirst, true, false},
                          {"Pref", Length::OnlyFirst, true, false}};
    for (const Case& c : cases) {
        auto object = particles(c.name, c.length);
        const ElementPoses poses(*object);
        EXPECT_EQ(poses.isPosed(0), c.firstPosed) << c.name;
        EXPECT_EQ(poses.isPosed(1), c.secondPosed) << c.name;
        // An index past the two particles is never posed.
        EXPECT_FALSE(poses.isPosed(2)) << c.name;
    }
}

TEST(ElementPoses, ACarriedMoveLandsInTheElementsOffset) {
    auto object = particles("", Length::Full);
    Imath::V3f& point = object->findAttribute<Imath::V3f>("P")->writableValues()[1];
    // With an identity rotation and a zero offset, the displacement reaches "motion_offset"
    // unchanged while "P" stays at the origin.
    ElementPoses(*object).displacementOf(1).move(point, {0, 0, 0.5f});
    EXPECT_EQ(point, Imath::V3f(0.0f));
    kobu_test::expectNear(object->findAttribute<Imath::V3f>("motion_offset")->values()[1],
                          {0, 0, 0.5f});
}

}  // namespace
