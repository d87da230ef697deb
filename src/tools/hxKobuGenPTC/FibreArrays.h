#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "geo/GeoObject.h"

/// The attributes one Fibres object is exported from, checked against each other.
struct FibreArrays {
    const std::vector<Imath::V3f>* points = nullptr;
    const std::vector<std::int32_t>* counts = nullptr;
    const std::vector<Imath::V3f>* normals = nullptr;
    /// Null when the object has no "width" or its widths are not read.
    const std::vector<float>* widths = nullptr;
    /// The sum of `counts`.
    std::uint64_t vertices = 0;

    /// Reads the arrays of `object`; returns why the object cannot be exported, or "" when its
    /// arrays describe its fibres. "width" is looked at only when `readsWidths`: under a
    /// constant radius it is never read, so it must not cost the object its points.
    std::string read(const HX::GeoObject& object, bool readsWidths);
};

/// A renderer accepts neither NaN nor infinite coordinates nor a negative radius; such a point
/// (from a degenerate direction or width upstream) is left out of the cloud.
inline bool isRenderablePoint(const Imath::V3f& position, const Imath::V3f& normal, float radius) {
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
           std::isfinite(radius) && radius >= 0.0f;
}
