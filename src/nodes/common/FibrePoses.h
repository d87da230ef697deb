#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "geo/Attribute.h"
#include "geo/GeoObject.h"
#include "nodes/common/FibrePoseFrame.h"

namespace kobu {

/// The current pose of every fibre of a fibres object, from its "motion_rotation" (nine floats
/// per fibre, row by row) and "motion_offset" (one vector per fibre).
///
/// An attribute that is missing or too short for every fibre counts as the rest pose (identity
/// rotation, no offset), so that fibres made without a surface pass through unchanged. Keeps
/// the attributes alive; reads are thread-safe.
class FibrePoses {
public:
    FibrePoses() = default;
    FibrePoses(const HX::GeoObject& fibres, std::size_t fibreCount);

    /// The pose of fibre `fibre`.
    FibrePoseFrame frame(std::size_t fibre) const;

private:
    std::shared_ptr<HX::FloatAttribute> m_rotationAttribute;
    std::shared_ptr<HX::VectorAttribute> m_offsetAttribute;
    const std::vector<float>* m_rotations = nullptr;
    const std::vector<Imath::V3f>* m_offsets = nullptr;
};

}  // namespace kobu
