#pragma once

// Strands objects made in code for the strand-system tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "geo/AttributeType.h"
#include "geo/GeoObject.h"
#include "geo/ObjectType.h"

namespace strands_test {

template <typename T>
void setValues(HX::GeoObject& object, const std::string& name, std::vector<T> values,
               int temporalType = HX::Static) {
    object.createAttribute<T>(name, 0, temporalType)->writableValues() = std::move(values);
}

/// A Strands object with one curve per entry of `curves` and one normal per curve.
inline HX::GeoObject::Ptr strandsObject(const std::string& name,
                                        const std::vector<std::vector<Imath::V3f>>& curves,
                                        const std::vector<Imath::V3f>& normals) {
    auto object = std::make_shared<HX::GeoObject>(name, HX::Strands);
    std::vector<std::int32_t> counts;
    std::vector<Imath::V3f> points;
    for (const auto& curve : curves) {
        counts.push_back(static_cast<std::int32_t>(curve.size()));
        points.insert(points.end(), curve.begin(), curve.end());
    }
    setValues(*object, "numVertices", counts);
    setValues(*object, "P", points, HX::Sampled);
    setValues(*object, "N", normals, HX::Sampled);
    return object;
}

/// One straight vertical curve of `points` points spaced 1 apart per root, normals +z.
inline HX::GeoObject::Ptr uprightStrands(const std::string& name,
                                         const std::vector<Imath::V3f>& roots, int points = 3) {
    std::vector<std::vector<Imath::V3f>> curves;
    for (const Imath::V3f& root : roots) {
        std::vector<Imath::V3f> curve;
        for (int k = 0; k < points; ++k) {
            curve.push_back(root + Imath::V3f(0.0f, 0.0f, static_cast<float>(k)));
        }
        curves.push_back(curve);
    }
    return strandsObject(name, curves,
                         std::vector<Imath::V3f>(roots.size(), Imath::V3f(0.0f, 0.0f, 1.0f)));
}

/// Makes `object` a guide set whose guides all have the given radii and weight.
inline void makeGuideSet(HX::GeoObject& object, std::size_t guides, float inner, float outer,
                         float weight) {
    setValues<std::int32_t>(object, "system_type", {1});
    setValues(object, "innerRadius", std::vector<float>(guides, inner));
    setValues(object, "outerRadius", std::vector<float>(guides, outer));
    setValues(object, "weight", std::vector<float>(guides, weight));
}

}  // namespace strands_test
