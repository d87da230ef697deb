#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <ImathVec.h>

class hxKobuStrandSystem;

/// Fills the influence slots of the elements (fibres or points) of one object from a strand
/// system: per element, `hxKobuStrandSystem::kInfluenceSlots` strand indices and weights and
/// one total weight, from the element's rest position and normal ("Pref", "Nref").
///
/// A guide set weighs guides with `guideInfluences`. A groom weighs its nearest strands with
/// `nearestGuideWeights` and, when it has part attributes, chooses a part with a random
/// generator made per range and drawn in element order. The block refers to the caller's
/// arrays; ranges are disjoint, so ranges may be evaluated on several threads at once.
class StrandSystemWeightEvaluationThreadBlock {
public:
    /// The elements handed to one range, and the blocks the parallel evaluation is cut into.
    static constexpr std::size_t kGrainSize = 512;

    /// Evaluates elements [0, n) with n = totalWeights.size(), in parallel. The part choice
    /// of a groom is seeded per range, so the ranges are the fixed blocks [512·b, 512·(b+1))
    /// whatever the thread count, which keeps the result deterministic. `indices` and
    /// `weights` need 9·n entries, the rest arrays at least n; otherwise nothing is evaluated
    /// and false returned, for the caller to report. `seed` is the graph seed plus the node's
    /// id.
    static bool evaluate(const hxKobuStrandSystem& system,
                         const std::vector<Imath::V3f>& restPositions,
                         const std::vector<Imath::V3f>& restNormals, std::int32_t seed,
                         std::vector<std::int32_t>& indices, std::vector<float>& weights,
                         std::vector<float>& totalWeights);

    /// A block writing into the given arrays (sized as for `evaluate`), which must outlive it.
    StrandSystemWeightEvaluationThreadBlock(const hxKobuStrandSystem& system,
                                            const std::vector<Imath::V3f>& restPositions,
                                            const std::vector<Imath::V3f>& restNormals,
                                            std::int32_t seed, std::int32_t* indices,
                                            float* weights, float* totalWeights);

    /// Fills the slots of elements [begin, end); a groom's part generator starts from
    /// seed + begin.
    void evaluateRange(std::size_t begin, std::size_t end) const;

private:
    const hxKobuStrandSystem& m_system;
    const std::vector<Imath::V3f>& m_restPositions;
    const std::vector<Imath::V3f>& m_restNormals;
    std::int32_t m_seed;
    std::int32_t* m_indices;
    float* m_weights;
    float* m_totalWeights;
    int m_slotsUsed;
};
