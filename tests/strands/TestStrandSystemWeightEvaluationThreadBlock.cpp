/*
 * Tests StrandSystemWeightEvaluationThreadBlock, which fills kSlots index and weight slots plus
 * one total for each element from a prepared hxKobuStrandSystem. The grooms are a 10 × 10 grid of
 * upright strands split into two parts. The elements come from a fixed random seed, so runs can be
 * compared bit for bit. The tests show that results do not depend on the thread count, and that a
 * groom puts each element in a single part. Guide sets must match guideInfluences under their
 * influence limit, wrong-sized output arrays are refused, and a guide set without radii gives
 * zeros with a single error report.
 */
#include "strands/StrandSystemWeightEvaluationThreadBlock.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "strands/hxKobuStrandSystem.h"
#include "GeometryBuilders.h"

namespace {

using Imath::V3f;
using kobu_test::setValues;
constexpr std::size_t kSlots = hxKobuStrandSystem::kInfluenceSlots;

/// A grid of upright strands over [0, 10]², with every third strand in part "part_a" and the
/// others in "part_b".
HX::GeoObject::Ptr gridOfStrands() {
    std::vector<V3f> roots;
    std::vector<float> partA;
    std::vector<float> partB;
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 10; ++y) {
            roots.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
            // The size is read after the push, so root i is in part_a when i + 1 is a multiple of
            // 3: roots 2, 5, 8 … give 33 of 100 in part_a.
            partA.push_back(roots.size() % 3 == 0 ? 1.0f : 0.0f);
            partB.push_back(roots.size() % 3 == 0 ? 0.0f : 1.0f);
        }
    }
    const auto object = kobu_test::uprightStrands("grid", roots);
    setValues(*object, "part_a", partA);
    setValues(*object, "part_b", partB);
    setValues<float>(*object, "partRandomness", {0.8f});
    return object;
}

/// Rest positions and normals of `count` elements spread over the grid.
struct Elements {
    explicit Elements(std::size_t count) : positions(count), normals(count) {
        // A fixed seed gives the same elements in every run, so two evaluations can be compared
        // exactly.
        std::mt19937 engine(17);
        // The range runs half a unit beyond the grid, which spans 0 to 9.
        std::uniform_real_distribution<float> coordinate(-0.5f, 9.5f);
        std::uniform_real_distribution<float> tilt(-0.5f, 0.5f);
        for (std::size_t i = 0; i < count; ++i) {
            positions[i] = V3f(coordinate(engine), coordinate(engine), 0.0f);
            // Normals lean up to 0.5 in x and y before normalising, so they are never horizontal.
            normals[i] = V3f(tilt(engine), tilt(engine), 1.0f).normalized();
        }
    }
    std::vector<V3f> positions;
    std::vector<V3f> normals;
};

struct Influences {
    // Slot j of element i is at kSlots·i + j in `indices` and `weights`; `totals` has one entry
    // per element.
    explicit Influences(std::size_t count)
        : indices(kSlots * count), weights(kSlots * count), totals(count) {}
    std::vector<std::int32_t> indices;
    std::vector<float> weights;
    std::vector<float> totals;
};

// EXPECT_TRUE records a refusal as a failure but still returns the unfilled arrays.
Influences evaluate(const hxKobuStrandSystem& system, const Elements& elements, std::int32_t seed) {
    Influences result(elements.positions.size());
    EXPECT_TRUE(StrandSystemWeightEvaluationThreadBlock::evaluate(
        system, elements.positions, elements.normals, seed, result.indices, result.weights,
        result.totals));
    return result;
}

TEST(StrandSystemWeightEvaluationThreadBlock, GroomPartsDoNotDependOnTheThreadCount) {
    hxKobuStrandSystem groom(*gridOfStrands(), 0);
    groom.prepare();
    const Elements elements(3000);
    // Placeholder to receive the single-thread result inside the scope below.
    Influences serial(0);
    {
        // Limits TBB to one thread until the end of this scope.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = evaluate(groom, elements, 42);
    }
    const Influences parallel = evaluate(groom, elements, 42);
    EXPECT_EQ(parallel.indices, serial.indices);
    EXPECT_EQ(parallel.weights, serial.weights);
    EXPECT_EQ(parallel.totals, serial.totals);

    // Each element ends up in one part: every weighted strand belongs to the same part.
    const std::vector<float>& partA = groom.attribute("part_a")->values();
    std::size_t inA = 0;
    for (std::size_t i = 0; i < elements.positions.size(); ++i) {
        EXPECT_EQ(serial.totals[i], 1.0f) << i;
        int parts = 0;
        float sum = 0.0f;
        for (std::size_t j = 0; j < kSlots; ++j) {
            const float weight = serial.weights[kSlots * i + j];
            sum += weight;
            if (weight > 0.0f) {
                // Bit 1 marks a weighted strand in part_a and bit 2 one in part_b, so 3 means the
                // element mixes parts.
                parts |= partA[serial.indices[kSlots * i + j]] == 1.0f ? 1 : 2;
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_TRUE(parts == 1 || parts == 2) << "element " << i << " mixes parts";
        inA += parts == 1 ? 1 : 0;
    }
    // Both parts must receive some elements, or the single-part check above would pass trivially.
    EXPECT_GT(inA, 0u);
    EXPECT_LT(inA, elements.positions.size());

    // The part draws start from the seed plus each block's first element.
    const Influences reseeded = evaluate(groom, elements, 43);
    // A different seed must change the part draws.
    EXPECT_NE(reseeded.weights, serial.weights);
    Influences direct(elements.positions.size());
    const StrandSystemWeightEvaluationThreadBlock block(
        groom, elements.positions, elements.normals, 42, direct.indices.data(),
        direct.weights.data(), direct.totals.data());
    // Calling the block directly over 512-element ranges (0–512, …, 2560–3000) must reproduce the
    // parallel result, since each range's draws start from the seed plus its first element.
    for (std::size_t begin = 0; begin < elements.positions.size(); begin += 512) {
        block.evaluateRange(begin, std::min(elements.positions.size(), begin + 512));
    }
    EXPECT_EQ(direct.weights, serial.weights);
}

TEST(StrandSystemWeightEvaluationThreadBlock, GuideSetsUseAtMostTheirInfluenceLimit) {
    const auto object = gridOfStrands();
    // All 100 strands become guides with inner radius 0.5, outer radius 3 and weight 0.4.
    kobu_test::makeGuideSet(*object, 100, 0.5f, 3.0f, 0.4f);
    setValues<std::int32_t>(*object, "maxNumberOfGuideInfluences", {3});
    hxKobuStrandSystem guides(*object, 0);
    guides.prepare();
    const Elements elements(600);
    const Influences result = evaluate(guides, elements, 1);
    for (std::size_t i = 0; i < elements.positions.size(); ++i) {
        std::int32_t indices[kSlots];
        float weights[kSlots];
        float distances[kSlots];
        // The system's own guide lookup with the same limit of 3 gives the expected total and
        // first three slots.
        const float total = guides.guideInfluences(elements.positions[i], elements.normals[i], 3,
                                                   indices, weights, distances);
        EXPECT_EQ(result.totals[i], total);
        for (std::size_t j = 0; j < kSlots; ++j) {
            // Slots beyond the limit must hold index 0 and weight 0.
            EXPECT_EQ(result.indices[kSlots * i + j], j < 3 ? indices[j] : 0);
            EXPECT_EQ(result.weights[kSlots * i + j], j < 3 ? weights[j] : 0.0f);
        }
    }
}

TEST(StrandSystemWeightEvaluationThreadBlock, RefusesArraysOfTheWrongSize) {
    hxKobuStrandSystem groom(*gridOfStrands(), 0);
    groom.prepare();
    const Elements elements(10);
    Influences tooShort(10);
    // Weights is one slot short of kSlots·10.
    tooShort.weights.resize(kSlots * 10 - 1);
    // The caller reports the refusal, naming the node and object it was computing for.
    EXPECT_FALSE(StrandSystemWeightEvaluationThreadBlock::evaluate(
        groom, elements.positions, elements.normals, 0, tooShort.indices, tooShort.weights,
        tooShort.totals));
    // The refusal leaves the zero-initialised totals unchanged.
    EXPECT_EQ(tooShort.totals, std::vector<float>(10, 0.0f));

    // Output arrays for 11 elements against 10 inputs must also be refused.
    Influences tooMany(11);
    EXPECT_FALSE(StrandSystemWeightEvaluationThreadBlock::evaluate(
        groom, elements.positions, elements.normals, 0, tooMany.indices, tooMany.weights,
        tooMany.totals));
    EXPECT_EQ(tooMany.totals, std::vector<float>(11, 0.0f));
}

TEST(StrandSystemWeightEvaluationThreadBlock, GuideSetWithoutRadiiGivesZeroEverywhere) {
    const auto object = gridOfStrands();
    // A guide set without innerRadius, outerRadius or weight attributes.
    setValues<std::int32_t>(*object, "system_type", {1});
    hxKobuStrandSystem guides(*object, 0);
    guides.prepare();
    const Elements elements(2000);
    testing::internal::CaptureStderr();
    const Influences result = evaluate(guides, elements, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.totals, std::vector<float>(elements.positions.size(), 0.0f));
    EXPECT_EQ(result.weights, std::vector<float>(kSlots * elements.positions.size(), 0.0f));
    EXPECT_NE(log.find("\"innerRadius\", \"outerRadius\", \"weight\""), std::string::npos) << log;
    // First and last match agree, so "ERROR" occurs at most once over all 2000 elements.
    EXPECT_EQ(log.find("ERROR"), log.rfind("ERROR")) << "one report for all elements";
}

}  // namespace
