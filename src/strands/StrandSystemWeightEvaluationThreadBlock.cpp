/*
 * Computes, for each rest position, kSlots guide indices and weights plus a total weight, in
 * parallel with TBB. evaluate checks the buffer sizes, builds one shared const block, and splits
 * the points into fixed grains of kGrainSize. Each grain's random generator is seeded from its
 * first index, so results do not depend on how threads are scheduled. evaluateRange writes only
 * the slots of its own points, so threads never share output.
 */
#include "strands/StrandSystemWeightEvaluationThreadBlock.h"

#include <algorithm>
#include <array>

#include <ImathRandom.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "strands/hxKobuStrandSystem.h"

namespace {
constexpr std::size_t kSlots = hxKobuStrandSystem::kInfluenceSlots;
}  // namespace

bool StrandSystemWeightEvaluationThreadBlock::evaluate(const hxKobuStrandSystem& system,
                                                       const std::vector<Imath::V3f>& restPositions,
                                                       const std::vector<Imath::V3f>& restNormals,
                                                       std::int32_t seed,
                                                       std::vector<std::int32_t>& indices,
                                                       std::vector<float>& weights,
                                                       std::vector<float>& totalWeights) {
    const std::size_t count = totalWeights.size();
    // indices and weights must hold exactly kSlots entries per point; the position and normal
    // arrays may be longer than count.
    if (indices.size() != kSlots * count || weights.size() != kSlots * count ||
        restPositions.size() < count || restNormals.size() < count) {
        return false;
    }
    const StrandSystemWeightEvaluationThreadBlock block(system, restPositions, restNormals, seed,
                                                        indices.data(), weights.data(),
                                                        totalWeights.data());
    // Ceiling division: kGrainSize + 1 points give 2 blocks, the second holding a single point.
    const std::size_t blocks = (count + kGrainSize - 1) / kGrainSize;
    using Range = tbb::blocked_range<std::size_t>;
    // Iterates over block numbers rather than points, so grain bounds and their seeds stay fixed
    // however TBB splits the range.
    tbb::parallel_for(Range(0, blocks), [&](const Range& range) {
        for (std::size_t b = range.begin(); b != range.end(); ++b) {
            block.evaluateRange(b * kGrainSize, std::min(count, (b + 1) * kGrainSize));
        }
    });
    return true;
}

StrandSystemWeightEvaluationThreadBlock::StrandSystemWeightEvaluationThreadBlock(
    const hxKobuStrandSystem& system, const std::vector<Imath::V3f>& restPositions,
    const std::vector<Imath::V3f>& restNormals, std::int32_t seed, std::int32_t* indices,
    float* weights, float* totalWeights)
    : m_system(system),
      m_restPositions(restPositions),
      m_restNormals(restNormals),
      m_seed(seed),
      m_indices(indices),
      m_weights(weights),
      m_totalWeights(totalWeights),
      m_slotsUsed(system.influenceCount()) {}

void StrandSystemWeightEvaluationThreadBlock::evaluateRange(std::size_t begin,
                                                            std::size_t end) const {
    // Scratch distances shared by every point in the range, filled again for each point.
    std::array<float, kSlots> distances{};
    // Seeded directly, without hashing: (seed + begin) in 32-bit arithmetic.
    Imath::Rand32 random(static_cast<std::uint32_t>(m_seed) + static_cast<std::uint32_t>(begin));
    // Computed once per range: parts are chosen only for a system that is not a guide set and has
    // part attributes.
    const bool choosesParts = !m_system.isGuideSet() && !m_system.partAttributes().empty();
    for (std::size_t i = begin; i < end; ++i) {
        std::int32_t* indices = m_indices + kSlots * i;
        float* weights = m_weights + kSlots * i;
        // A guide set takes its influences directly and never reaches part choice.
        if (m_system.isGuideSet()) {
            m_totalWeights[i] =
                m_system.guideInfluences(m_restPositions[i], m_restNormals[i], m_slotsUsed, indices,
                                         weights, distances.data());
            continue;
        }
        m_totalWeights[i] = m_system.nearestGuideWeights(
            m_restPositions[i], m_restNormals[i], m_slotsUsed, indices, weights, distances.data());
        if (choosesParts) {
            // choosePart replaces the total weight. random advances through the grain, so a
            // point's draw depends on its place within the grain.
            m_totalWeights[i] = m_system.choosePart(random, m_slotsUsed, indices, weights);
        }
    }
}
