#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <ImathVec.h>

#include "engine/hxKobuNode.h"
#include "geo/Attribute.h"
#include "nodes/common/WritableFibres.h"

/// Moves the fibres of input 0 towards the matching object of input 1 (the one at the same
/// position in its container): every vertex, the root included, goes the blend factor of the
/// way to the target vertex of the same number, the factor reduced per fibre at random.
///
/// Works in place on "P" and recomputes "length". Vertices beyond the target's end stay as
/// they are, and so does an object without a target. Fibres outside the node's group are
/// left alone. The result depends only on the inputs, the parameters, the graph seed and the
/// node id, never on the thread count.
class hxKobuBlend : public hxKobuNode {
public:
    hxKobuBlend();
    ~hxKobuBlend() override;

    void declareParameters() override;
    bool validateInputs(bool interactive) override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    hxKobuFloatParameter m_blend;
    hxKobuFloatParameter m_blendRandom;

    /// The random share of this evaluation.
    float m_randomShare = 0.0f;
    std::int32_t m_seed = 0;
    kobu::WritableFibres m_fibres;
    float* m_lengths = nullptr;
    /// The target object's positions, kept alive for the loop.
    std::shared_ptr<HX::VectorAttribute> m_target;
};
