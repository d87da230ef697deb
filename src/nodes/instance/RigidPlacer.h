#pragma once

#include "nodes/instance/CopyPlacer.h"
#include "nodes/instance/GeneratedInstance.h"

namespace kobu::instance {

/// Places each copy by its planned transform: points through the whole transform, normals
/// through its normal matrix.
class RigidPlacer : public CopyPlacer {
public:
    /// `copies` in creation order; they must outlive the placer.
    explicit RigidPlacer(const GeneratedInstance* copies) : m_copies(copies) {}

    void placePoints(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                     std::size_t count) const override;
    void placeNormals(std::size_t copy, const Imath::V3f* in, Imath::V3f* out,
                      std::size_t count) const override;

private:
    const GeneratedInstance* m_copies;
};

}  // namespace kobu::instance
