#pragma once

#include "engine/hxKobuNode.h"
#include "nodes/common/WritableFibres.h"

/// Translates, rotates (Euler angles in radians about x, y and z) and scales geometry.
///
/// "Object" detail composes the move onto each object's world matrix ("ws") once, without
/// touching its points. "Element" detail moves each fibre about its own root, with values that
/// may vary per fibre: every vertex is scaled away from the root, turned about it, and the
/// whole fibre then moved by the translation; "length" is not updated. Objects without fibres
/// are left alone in "Element" detail, as are fibres outside the node's group and fibres whose
/// values are not finite. Works in place.
class hxKobuTransform : public hxKobuNode {
public:
    enum Detail : int { Object = 0, Element = 1 };

    hxKobuTransform();
    ~hxKobuTransform() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    /// Composes the parameters onto the current object's world matrix.
    void transformObject();

    hxKobuIntParameter m_detail;
    hxKobuVectorParameter m_translate;
    hxKobuVectorParameter m_rotate;
    hxKobuVectorParameter m_scale;

    kobu::WritableFibres m_fibres;
};
