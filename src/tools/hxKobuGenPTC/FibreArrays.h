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
    /// Whether `read` may look at the attribute `name`.
    static bool reads(const std::string& name);

    /// The radius of the point `vertex` becomes: `multiplier` times its width, or `carried`
    /// (the constant radius, or the one carried over from earlier objects) without widths.
    float radiusAt(std::uint64_t vertex, float multiplier, float carried) const {
        return widths ? multiplier * (*widths)[vertex] : carried;
    }
};

/// A renderer accepts neither NaN nor infinite coordinates nor a negative radius; such a point
/// (from a degenerate direction or width upstream) is left out of the cloud.
inline bool isFiniteVector(const Imath::V3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
/// The part of `isRenderablePoint` that differs from vertex to vertex of a fibre.
inline bool isRenderableVertex(const Imath::V3f& position, float radius) {
    return isFiniteVector(position) && std::isfinite(radius) && radius >= 0.0f;
}
inline bool isRenderablePoint(const Imath::V3f& position, const Imath::V3f& normal, float radius) {
    return isFiniteVector(normal) && isRenderableVertex(position, radius);
}
