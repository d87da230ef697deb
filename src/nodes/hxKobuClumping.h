#pragma once

#include <memory>
#include <vector>

#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "geo/ScratchVector.h"
#include "nodes/clumping/ClumpFollower.h"
#include "nodes/clumping/ClumpSources.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibreLayout.h"
#include "nodes/common/FibrePoses.h"

/// Gathers the fibres of input 0 into clumps around the fibres of input 1 ("Clump Sources"):
/// each fibre finds the clump fibre whose root is nearest its rest root within its own length
/// and turns its segments, root to tip, towards that clump curve, with a base-to-tip
/// attraction profile, a random distance, an optional twist, fly-away tips and optional
/// shortening to the clump's length. Works in place and refreshes "length".
///
/// One random draw per fibre drives everything random, so results depend on the graph seed,
/// the node id and the fibre ids, never on the thread count.
class hxKobuClumping : public hxKobuNode {
public:
    hxKobuClumping();
    ~hxKobuClumping() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    /// One worker's storage, reused from fibre to fibre.
    struct Scratch {
        kobu::clumping::ClumpFollower::Scratch follow;
        HX::ScratchVector<float> weights;
    };

    /// Finds the per-fibre and per-vertex attributes the clumping reads; reports and returns
    /// false when one is missing.
    bool findFibreAttributes(const HX::GeoObject& fibres, std::size_t count);

    hxKobuFloatParameter m_weight;
    hxKobuFloatParameter m_weightRandom;
    hxKobuFloatParameter m_attractionBase;
    hxKobuFloatParameter m_attractionTip;
    hxKobuFloatParameter m_attractionBias;
    hxKobuFloatParameter m_minDistance;
    hxKobuFloatParameter m_maxDistance;
    hxKobuFloatParameter m_twist;
    hxKobuFloatParameter m_flyAway;
    hxKobuIntParameter m_space;
    hxKobuBoolParameter m_maintainLength;
    hxKobuIntParameter m_lengthHandling;
    hxKobuBoolParameter m_obeyWeight;

    std::unique_ptr<kobu::clumping::ClumpSources> m_sources;
    std::unique_ptr<kobu::clumping::ClumpFollower> m_follower;
    bool m_world = false;
    bool m_conformIfLonger = false;
    bool m_obeysWeight = false;
    std::int32_t m_seed = 0;

    kobu::FibreLayout m_layout;
    kobu::ElementIds m_ids;
    kobu::FibrePoses m_poses;
    std::shared_ptr<HX::VectorAttribute> m_restRoots;
    std::shared_ptr<HX::FloatAttribute> m_strandu;
    float* m_lengths = nullptr;
    tbb::enumerable_thread_specific<Scratch> m_scratch;
};
