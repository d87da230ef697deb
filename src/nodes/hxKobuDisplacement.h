#pragma once

#include "engine/hxKobuNode.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/WritableFibres.h"
#include "nodes/displacement/ElementPoses.h"

/// Pushes every vertex of fibres, and every point of particles, along a direction (by default
/// the normal) by amount × weight, all evaluated per vertex, and recomputes each displaced
/// fibre's "length".
///
/// Displacements are given in the elements' rest frame and follow their pose: once the graph
/// bakes the poses, each vertex has moved by its displacement turned by its element's
/// "motion_rotation", exactly once. A posed element keeps its first vertex on its rest pivot
/// and carries that vertex's move in "motion_offset"; elements the bake does not pose are
/// moved directly. Works in place; elements outside the node's group stay as they are.
class hxKobuDisplacement : public hxKobuNode {
public:
    hxKobuDisplacement();
    ~hxKobuDisplacement() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    hxKobuFloatParameter m_weight;
    hxKobuFloatParameter m_amount;
    hxKobuVectorParameter m_direction;

    bool m_isFibres = false;
    kobu::WritableFibres m_fibres;
    kobu::ElementIds m_ids;
    kobu::displacement::ElementPoses m_poses;
    Imath::V3f* m_points = nullptr;
    /// The fibres' "length", when they have one to keep up to date.
    float* m_lengths = nullptr;
};
