#pragma once

// Geometry objects made in code for tests, built the way the nodes and the strand system
// expect to find them. Meshes are in tests/fixtures/TestMeshes.h.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ImathVec.h>

#include "geo/AttributeType.h"
#include "geo/GeoObject.h"
#include "geo/ObjectType.h"

namespace kobu_test {

/// Replaces attribute `name` of `object` by one holding `values`.
template <typename T>
void setValues(HX::GeoObject& object, const std::string& name, std::vector<T> values,
               int temporalType = HX::Static) {
    object.removeAttribute(name);
    object.createAttribute<T>(name, 0, temporalType)->writableValues() = std::move(values);
}

/// A vertical polyline of `points` points from `root`, `spacing` apart along +z.
inline std::vector<Imath::V3f> uprightCurve(const Imath::V3f& root, int points,
                                            float spacing = 1.0f) {
    std::vector<Imath::V3f> curve;
    for (int k = 0; k < points; ++k) {
        curve.push_back(root + Imath::V3f(0.0f, 0.0f, spacing * static_cast<float>(k)));
    }
    return curve;
}

/// A Strands object: curves ("numVertices", sampled "P") with one normal each ("N"), and
/// optionally the system type, the influence count and per-strand values.
///
///     auto guides = StrandsBuilder("guides").curve(uprightCurve(root, 3)).guideSet(1, 2,
///     1).build();
class StrandsBuilder {
public:
    explicit StrandsBuilder(std::string name) : m_name(std::move(name)) {}

    StrandsBuilder& curve(const std::vector<Imath::V3f>& points,
                          const Imath::V3f& normal = Imath::V3f(0.0f, 0.0f, 1.0f)) {
        m_counts.push_back(static_cast<std::int32_t>(points.size()));
        m_points.insert(m_points.end(), points.begin(), points.end());
        m_normals.push_back(normal);
        return *this;
    }
    /// 0 groom, 1 guide set.
    StrandsBuilder& systemType(int type) {
        m_ints.emplace_back("system_type", std::vector<std::int32_t>{type});
        return *this;
    }
    StrandsBuilder& influences(int count) {
        m_ints.emplace_back("maxNumberOfGuideInfluences", std::vector<std::int32_t>{count});
        return *this;
    }
    /// A per-strand (or, with one value, per-object) float attribute.
    StrandsBuilder& values(const std::string& name, std::vector<float> values) {
        m_floats.emplace_back(name, std::move(values));
        return *this;
    }
    /// Makes it a guide set of 9 influences whose guides share these radii and weight.
    StrandsBuilder& guideSet(float inner, float outer, float weight) {
        const std::size_t guides = m_counts.size();
        return systemType(1)
            .influences(9)
            .values("innerRadius", std::vector<float>(guides, inner))
            .values("outerRadius", std::vector<float>(guides, outer))
            .values("weight", std::vector<float>(guides, weight));
    }

    HX::GeoObject::Ptr build() const {
        auto object = std::make_shared<HX::GeoObject>(m_name, HX::Strands);
        setValues(*object, "numVertices", m_counts);
        setValues(*object, "P", m_points, HX::Sampled);
        setValues(*object, "N", m_normals, HX::Sampled);
        for (const auto& entry : m_ints) {
            setValues(*object, entry.first, entry.second);
        }
        for (const auto& entry : m_floats) {
            setValues(*object, entry.first, entry.second);
        }
        return object;
    }

private:
    std::string m_name;
    std::vector<std::int32_t> m_counts;
    std::vector<Imath::V3f> m_points;
    std::vector<Imath::V3f> m_normals;
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> m_ints;
    std::vector<std::pair<std::string, std::vector<float>>> m_floats;
};

/// A Strands object with one curve per entry of `curves` and one normal per curve.
inline HX::GeoObject::Ptr strandsObject(const std::string& name,
                                        const std::vector<std::vector<Imath::V3f>>& curves,
                                        const std::vector<Imath::V3f>& normals) {
    StrandsBuilder builder(name);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        builder.curve(curves[i], normals[i]);
    }
    return builder.build();
}

/// One straight vertical curve of `points` points spaced 1 apart per root, normals +z.
inline HX::GeoObject::Ptr uprightStrands(const std::string& name,
                                         const std::vector<Imath::V3f>& roots, int points = 3) {
    StrandsBuilder builder(name);
    for (const Imath::V3f& root : roots) {
        builder.curve(uprightCurve(root, points));
    }
    return builder.build();
}

/// Makes `object` a guide set whose guides all have the given radii and weight.
inline void makeGuideSet(HX::GeoObject& object, std::size_t guides, float inner, float outer,
                         float weight) {
    setValues<std::int32_t>(object, "system_type", {1});
    setValues(object, "innerRadius", std::vector<float>(guides, inner));
    setValues(object, "outerRadius", std::vector<float>(guides, outer));
    setValues(object, "weight", std::vector<float>(guides, weight));
}

/// A Fibres object as Grow makes them: per fibre "numVertices", "rootID", "id" (100, 101,
/// ...), "Pref" (the root), "Nref" and "N" (the given normal), identity "motion_rotation" and
/// zero "motion_offset"; per vertex "P" and "strandu" (0 to 1 along the fibre).
class FibresBuilder {
public:
    explicit FibresBuilder(std::string name = "fibres") : m_name(std::move(name)) {}

    FibresBuilder& fibre(const std::vector<Imath::V3f>& points,
                         const Imath::V3f& normal = Imath::V3f(0.0f, 0.0f, 1.0f)) {
        m_curves.push_back(points);
        m_normals.push_back(normal);
        return *this;
    }

    HX::GeoObject::Ptr build() const {
        auto object = std::make_shared<HX::GeoObject>(m_name, HX::Fibres);
        std::vector<std::int32_t> counts;
        std::vector<std::int32_t> roots;
        std::vector<float> ids;
        std::vector<Imath::V3f> rootPoints;
        std::vector<Imath::V3f> points;
        std::vector<float> strandu;
        for (std::size_t f = 0; f < m_curves.size(); ++f) {
            const auto& curve = m_curves[f];
            counts.push_back(static_cast<std::int32_t>(curve.size()));
            roots.push_back(static_cast<std::int32_t>(points.size()));
            ids.push_back(100.0f + static_cast<float>(f));
            rootPoints.push_back(curve.empty() ? Imath::V3f(0.0f) : curve[0]);
            for (std::size_t k = 0; k < curve.size(); ++k) {
                points.push_back(curve[k]);
                strandu.push_back(curve.size() > 1
                                      ? static_cast<float>(k) / static_cast<float>(curve.size() - 1)
                                      : 0.0f);
            }
        }
        const std::size_t n = m_curves.size();
        std::vector<float> rotations;
        for (std::size_t f = 0; f < n; ++f) {
            rotations.insert(rotations.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
        }
        setValues(*object, "numVertices", counts);
        setValues(*object, "rootID", roots);
        setValues(*object, "id", ids);
        setValues(*object, "Pref", rootPoints);
        setValues(*object, "Nref", m_normals);
        setValues(*object, "N", m_normals);
        setValues(*object, "P", points, HX::Sampled);
        setValues(*object, "strandu", strandu);
        setValues(*object, "motion_rotation", rotations);
        setValues(*object, "motion_offset", std::vector<Imath::V3f>(n, Imath::V3f(0.0f)));
        return object;
    }

private:
    std::string m_name;
    std::vector<std::vector<Imath::V3f>> m_curves;
    std::vector<Imath::V3f> m_normals;
};

/// A Particles object as Scatter makes them: "P"/"Pref", "N"/"Nref", "id", "s", "t",
/// "faceindex", identity "motion_rotation" and zero "motion_offset", from source object "body".
class ParticlesBuilder {
public:
    explicit ParticlesBuilder(std::string name = "points") : m_name(std::move(name)) {}

    ParticlesBuilder& point(const Imath::V3f& position, const Imath::V3f& normal, float id) {
        m_positions.push_back(position);
        m_normals.push_back(normal);
        m_ids.push_back(id);
        return *this;
    }

    HX::GeoObject::Ptr build() const {
        auto object = std::make_shared<HX::GeoObject>(m_name, HX::Particles);
        const std::size_t n = m_positions.size();
        std::vector<float> s;
        std::vector<float> t;
        std::vector<float> faces;
        std::vector<float> rotations;
        for (std::size_t i = 0; i < n; ++i) {
            s.push_back(0.5f + static_cast<float>(i));
            t.push_back(0.25f + static_cast<float>(i));
            faces.push_back(static_cast<float>(3 * i));
            rotations.insert(rotations.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
        }
        setValues(*object, "P", m_positions, HX::Sampled);
        setValues(*object, "N", m_normals, HX::Sampled);
        setValues(*object, "Pref", m_positions);
        setValues(*object, "Nref", m_normals);
        setValues(*object, "id", m_ids);
        setValues(*object, "s", s);
        setValues(*object, "t", t);
        setValues(*object, "faceindex", faces);
        setValues(*object, "motion_offset", std::vector<Imath::V3f>(n, Imath::V3f(0.0f)));
        setValues(*object, "motion_rotation", rotations);
        object->setMetaData("source_object", "body");
        return object;
    }

private:
    std::string m_name;
    std::vector<Imath::V3f> m_positions;
    std::vector<Imath::V3f> m_normals;
    std::vector<float> m_ids;
};

}  // namespace kobu_test
