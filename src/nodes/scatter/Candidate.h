#pragma once

#include <cstdint>

#include <ImathVec.h>

namespace kobu::scatter {

/// One kept candidate point of the Scatter node: where it lies on the triangulated surface
/// and what the particles object will carry for it. Written once by the candidate pass,
/// moved along the surface by the relax passes, read by the assignment pass.
struct Candidate {
    /// Index of the triangle of the triangulated mesh that holds the point.
    std::int32_t triangle;
    /// In the mesh's reference space.
    Imath::V3f position;
    /// Unit length.
    Imath::V3f normal;
    /// Barycentric weights of the triangle's corners 0, 1, 2 (summing to 1).
    Imath::V3f weights;
    float u;
    float v;
    /// The acceptance probability the candidate was kept with.
    float weight;
};

}  // namespace kobu::scatter
