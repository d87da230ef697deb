#pragma once

#include <memory>
#include <string>

#include <ImathVec.h>

#include "geo/CatmullRom.h"
#include "geo/GeoObject.h"

namespace HX {

/// Per-fibre questions on a fibres object whose curves are stored back to back: where a
/// fibre's vertices start, how many it has, which segment a parameter along it falls into, and
/// the Catmull-Rom interpolated value of a Vector attribute along it.
///
/// Shares the object; reads its current values on every call and never changes it, so any
/// number of threads may query one function set. Out-of-range fibres and attributes too short
/// for a fibre give neutral answers (0, zero vectors) rather than reads past an array.
class GeoFibresFn {
public:
    using Ptr = std::shared_ptr<GeoFibresFn>;

    /// Where a parameter along a fibre falls: the segment's first vertex (relative to the
    /// fibre's root) and the fraction of the way to the next vertex.
    struct Segment {
        int segment;
        float fraction;
    };

    explicit GeoFibresFn(GeoObject::Ptr fibres);

    const GeoObject::Ptr& object() const { return m_fibres; }

    /// "numVertices"[fibre], or 0 for a fibre outside the object.
    int fibreVertexCount(int fibre) const;

    /// The index of the fibre's first vertex in the per-vertex arrays: "rootID"[fibre] when the
    /// object has it, else the sum of the vertex counts of the fibres before it; 0 for a fibre
    /// outside the object.
    int fibreRootIndex(int fibre) const;

    /// The segment holding `t` (clamped to [0, 1]) along the fibre's "strandu" values: the last
    /// vertex whose value does not exceed `t`, and the fraction towards the next one (0 on the
    /// last vertex). A `t` before the first value maps to segment 0, fraction 0.
    Segment fibreSegment(int fibre, float t) const;

    /// The Vector attribute `name` at `t` along the fibre: its single value when it holds one,
    /// the fibre's value when it holds one per fibre, else the Catmull-Rom curve through its
    /// per-vertex values. A zero vector when the attribute is missing or too short.
    Imath::V3f evaluateAlongFibre(const std::string& name, int fibre, float t) const;

    /// `fibreSegment` on one fibre's `count` parameters, for callers that looked the fibre up
    /// once: the last parameter not above `t` (clamped to [0, 1]) and the fraction towards the
    /// next.
    static Segment segmentAt(const float* parameters, int count, float t);

    /// The Catmull-Rom curve through one fibre's `count` (at least 1) values at `segment`, the
    /// end values repeated beyond the ends: what `evaluateAlongFibre` gives for per-vertex
    /// values.
    static Imath::V3f pointAt(const Imath::V3f* values, int count, Segment segment);

private:
    const std::vector<std::int32_t>* vertexCounts() const;

    GeoObject::Ptr m_fibres;
};

}  // namespace HX
