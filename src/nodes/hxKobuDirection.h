#pragma once

#include <cstdint>

#include "engine/hxKobuNode.h"
#include "nodes/common/WritableFibres.h"

/// Re-aims fibres without bending them: turns every vertex about its fibre's root by a roll
/// (from the surface normal towards the side, at right angles to the normal and the up
/// vector) and an inclination (towards the up vector), roll and inclination 1 being quarter
/// turns, each vertex weighted by its own "weight".
///
/// Works in place on "P"; the root, "length" and fibres outside the node's group stay as they
/// are, and so do fibres whose normal is parallel to up. The result depends only on the
/// fibres, the parameters, the graph seed and the node id, never on the thread count.
class hxKobuDirection : public hxKobuNode {
public:
    hxKobuDirection();
    ~hxKobuDirection() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    hxKobuFloatParameter m_weight;
    hxKobuFloatParameter m_random;
    hxKobuFloatParameter m_roll;
    hxKobuFloatParameter m_inclination;
    hxKobuVectorParameter m_normal;
    hxKobuVectorParameter m_up;

    std::int32_t m_seed = 0;
    kobu::WritableFibres m_fibres;
};
