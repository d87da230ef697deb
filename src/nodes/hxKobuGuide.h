#pragma once

#include <memory>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "geo/ScratchVector.h"
#include "nodes/common/FibrePoses.h"
#include "nodes/common/InfluencedFibres.h"
#include "nodes/guide/GuideFollower.h"
#include "nodes/guide/GuideProfiles.h"

class hxKobuStrandSystem;

/// Makes the fibres of input 0 follow the guide set of input 1: each fibre bends towards the
/// weighted tangent of the guides that influence it (spread at random), twists about its first
/// guide and is attracted to that guide's curve, with twist and attraction taken from
/// per-guide attributes of the guide set. Works in place in each fibre's current pose and
/// refreshes "length".
///
/// Fibres without guide influence, and those outside the node's group, are left exactly as
/// they were. Results depend on the graph seed, the node id and the fibre ids, never on the
/// thread count.
class hxKobuGuide : public hxKobuNode {
public:
    hxKobuGuide();
    ~hxKobuGuide() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    /// One worker's storage, reused from fibre to fibre.
    struct Scratch {
        kobu::guide::GuideFollower::Scratch follow;
        HX::ScratchVector<float> weights;
    };

    hxKobuFloatParameter m_weight;
    hxKobuFloatParameter m_spread;

    std::shared_ptr<hxKobuStrandSystem> m_guides;
    std::unique_ptr<kobu::guide::GuideProfiles> m_profiles;
    std::unique_ptr<kobu::guide::GuideFollower> m_follower;
    std::int32_t m_seed = 0;

    kobu::InfluencedFibres m_fibres;
    kobu::FibrePoses m_poses;
    float* m_lengths = nullptr;
    tbb::enumerable_thread_specific<Scratch> m_scratch;
};
