/*
 * Builds a particles object whose points lie evenly over the unit sphere, for benchmarks that need
 * realistic scattered input. In one pass it fills each point's position and normal (sampled),
 * their rest copies, an id, s and t, a face index and an identity rotation.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include <ImathVec.h>

#include "geo/GeoObject.h"

namespace kobu_bench {

/// Points spread evenly over a unit sphere (a Fibonacci lattice) with every attribute a
/// scattered particles object carries.
inline HX::GeoObject::Ptr spherePoints(int count) {
    auto object = std::make_shared<HX::GeoObject>("sphere", HX::Particles);
    const auto n = static_cast<std::size_t>(count);
    auto& p = object->createAttribute<Imath::V3f>("P", n, HX::Sampled)->writableValues();
    auto& normals = object->createAttribute<Imath::V3f>("N", n, HX::Sampled)->writableValues();
    auto& pref = object->createAttribute<Imath::V3f>("Pref", n, HX::Static)->writableValues();
    auto& nref = object->createAttribute<Imath::V3f>("Nref", n, HX::Static)->writableValues();
    auto& ids = object->createAttribute<float>("id", n, HX::Static)->writableValues();
    auto& s = object->createAttribute<float>("s", n, HX::Static)->writableValues();
    auto& t = object->createAttribute<float>("t", n, HX::Static)->writableValues();
    auto& faces = object->createAttribute<float>("faceindex", n, HX::Static)->writableValues();
    object->createAttribute<Imath::V3f>("motion_offset", n, HX::Static);
    auto& rotations =
        object->createAttribute<float>("motion_rotation", 9 * n, HX::Static)->writableValues();
    const float golden = static_cast<float>(3.14159265358979323846 * (3.0 - std::sqrt(5.0)));
    for (std::size_t i = 0; i < n; ++i) {
        // Heights sit at the middles of n equal bands from 1 down to -1: with n = 4, point 0 gets
        // z = 0.75 and point 3 gets z = -0.75.
        const float z = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float radius = std::sqrt(1.0f - z * z);
        const float angle = golden * static_cast<float>(i);
        // On a unit sphere a point is its own outward normal, so one vector fills P, N, Pref and
        // Nref.
        p[i] = pref[i] = normals[i] = nref[i] =
            Imath::V3f(radius * std::cos(angle), radius * std::sin(angle), z);
        ids[i] = static_cast<float>(i);
        s[i] = angle;
        t[i] = z;
        // Integer division groups points by fifty: points 0 to 49 get face 0, and points 50 to 99
        // get face 1.
        faces[i] = static_cast<float>(i / 50);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Each point owns nine consecutive motion_rotation floats, a 3x3 matrix set to identity.
        std::copy(identity, identity + 9, &rotations[9 * i]);
    }
    return object;
}

}  // namespace kobu_bench
