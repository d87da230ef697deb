#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <ImathVec.h>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"
#include "nodes/displacement/ElementDisplacement.h"

namespace kobu::displacement {

/// The poses of the elements of a fibres or particles object ("motion_rotation",
/// "motion_offset" and the rest pivot "Pref", one per element), exactly when the graph's final
/// bake will apply them.
///
/// A displacement may only be carried by an element's offset when the bake will add that
/// offset; an element the bake leaves alone (attributes missing or too short for it) is moved
/// directly instead, so no move is ever lost or doubled. Keeps the attributes alive; distinct
/// elements may be used from different threads.
class ElementPoses {
public:
    ElementPoses() = default;
    explicit ElementPoses(HX::GeoObject& object);

    /// Whether the bake poses element `element`.
    bool isPosed(std::size_t element) const;
    /// The mover of element `element`: carried through its pose when it has one.
    ElementDisplacement displacementOf(std::size_t element) const;

private:
    std::shared_ptr<HX::VectorAttribute> m_offsetAttribute;
    std::shared_ptr<HX::FloatAttribute> m_rotationAttribute;
    std::shared_ptr<HX::VectorAttribute> m_pivotAttribute;
    std::vector<Imath::V3f>* m_offsets = nullptr;
    const std::vector<float>* m_rotations = nullptr;
    std::size_t m_pivotCount = 0;
};

}  // namespace kobu::displacement
