#pragma once

#include <memory>
#include <vector>

#include <ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuNode.h"
#include "nodes/comb/CombFollower.h"
#include "nodes/common/InfluencedFibres.h"

class hxKobuStrandSystem;

/// Combs the fibres of input 0 along the groom of input 1: every segment turns towards the
/// weighted tangent of the fibre's nearest groom strands, each carried from its strand's normal
/// onto the fibre's rest normal, spread at random about that normal. Works in place in the
/// stored pose; segments keep their lengths, so "length" is not touched.
///
/// Results depend on the graph seed, the node id and the fibre ids, never on the thread count.
class hxKobuComb : public hxKobuNode {
public:
    hxKobuComb();
    ~hxKobuComb() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;

private:
    hxKobuFloatParameter m_weight;
    hxKobuFloatParameter m_weightRandom;
    hxKobuFloatParameter m_spread;

    /// Replaced by every `validateInputs`.
    std::shared_ptr<hxKobuStrandSystem> m_groom;
    std::unique_ptr<kobu::comb::CombFollower> m_follower;
    std::int32_t m_seed = 0;

    kobu::InfluencedFibres m_fibres;
    const std::vector<Imath::V3f>* m_restNormals = nullptr;
    std::shared_ptr<HX::VectorAttribute> m_restNormalAttribute;
    tbb::enumerable_thread_specific<kobu::comb::CombFollower::Scratch> m_scratch;
};
