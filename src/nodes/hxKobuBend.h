#pragma once

#include <cstdint>

#include "engine/hxKobuNode.h"
#include "nodes/common/WritableFibres.h"

/// Curves fibres progressively away from their surface normal, like bent wires: every segment
/// inside a strandu range turns the rest of its fibre about the segment's start, by its share
/// of the fibre's "length", towards the up vector laid into the plane normal to the normal
/// (turned about the normal by the bend direction). A fibre wholly inside the range turns by
/// |bend| quarter turns in all.
///
/// Works in place on "P"; the root, "length" and fibres outside the node's group stay as they
/// are, and so do fibres that cannot be bent (a "length" of 0, a normal parallel to up). The
/// result depends only on the fibres, the parameters, the graph seed and the node id, never on
/// the thread count.
class hxKobuBend : public hxKobuNode {
public:
    hxKobuBend();
    ~hxKobuBend() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    hxKobuFloatParameter m_bend;
    hxKobuFloatParameter m_bendRandom;
    hxKobuFloatParameter m_bendDirection;
    hxKobuFloatParameter m_bendStart;
    hxKobuFloatParameter m_bendEnd;
    hxKobuVectorParameter m_normal;
    hxKobuVectorParameter m_up;

    std::int32_t m_seed = 0;
    kobu::WritableFibres m_fibres;
    const float* m_strandu = nullptr;
    const float* m_lengths = nullptr;
};
