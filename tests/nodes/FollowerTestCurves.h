#pragma once

// Small hand-made curves for the tests of the guide, clumping and comb followers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "geo/AttributeType.h"
#include "geo/GeoObject.h"
#include "geo/ObjectType.h"
#include "strands/hxKobuStrandSystem.h"

namespace follower_test {

template <typename T>
void setValues(HX::GeoObject& object, const std::string& name, std::vector<T> values) {
    object.createAttribute<T>(name, 0, HX::Static)->writableValues() = std::move(values);
}

/// A curves object (Strands or Fibres) with the given curves, one normal per curve.
inline HX::GeoObject::Ptr curvesObject(int type, const std::vector<std::vector<Imath::V3f>>& curves,
                                       const Imath::V3f& normal = Imath::V3f(0.0f, 0.0f, 1.0f)) {
    auto object = std::make_shared<HX::GeoObject>("curves", type);
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> roots;
    std::vector<Imath::V3f> points;
    for (const auto& curve : curves) {
        roots.push_back(static_cast<std::int32_t>(points.size()));
        counts.push_back(static_cast<std::int32_t>(curve.size()));
        points.insert(points.end(), curve.begin(), curve.end());
    }
    setValues(*object, "numVertices", counts);
    setValues(*object, "rootID", roots);
    setValues(*object, "P", points);
    setValues(*object, "N", std::vector<Imath::V3f>(curves.size(), normal));
    return object;
}

/// A strand system of the given curves (a groom unless `systemType` says otherwise).
inline std::shared_ptr<hxKobuStrandSystem> strandSystem(
    const std::vector<std::vector<Imath::V3f>>& curves,
    const Imath::V3f& normal = Imath::V3f(0.0f, 0.0f, 1.0f)) {
    return std::make_shared<hxKobuStrandSystem>(*curvesObject(HX::Strands, curves, normal), 0);
}

/// `count` points from `start`, `step` apart.
inline std::vector<Imath::V3f> straight(const Imath::V3f& start, const Imath::V3f& step,
                                        int count) {
    std::vector<Imath::V3f> points;
    for (int k = 0; k < count; ++k) {
        points.push_back(start + static_cast<float>(k) * step);
    }
    return points;
}

/// The lengths of a polyline's segments.
inline std::vector<float> segmentLengths(const std::vector<Imath::V3f>& points) {
    std::vector<float> lengths;
    for (std::size_t k = 1; k < points.size(); ++k) {
        lengths.push_back((points[k] - points[k - 1]).length());
    }
    return lengths;
}

}  // namespace follower_test
