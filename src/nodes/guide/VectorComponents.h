#pragma once

#include <cstddef>
#include <vector>

#include <ImathVec.h>

#include "geo/ScratchVector.h"
#include "geo/Vec3x4.h"
#include "strands/hxKobuStrand.h"

namespace kobu::guide {

/// A list of 3-vectors stored one array per component, so that four consecutive vectors can be
/// worked on at once.
struct VectorComponents {
    HX::ScratchVector<float> x;
    HX::ScratchVector<float> y;
    HX::ScratchVector<float> z;

    void assign(std::size_t count, float value) {
        x.assign(count, value);
        y.assign(count, value);
        z.assign(count, value);
    }
    void resize(std::size_t count) {
        x.resize(count);
        y.resize(count);
        z.resize(count);
    }
    /// The three arrays, for the strand lookups that fill them.
    hxKobuStrand::ComponentArrays arrays() { return {x.data(), y.data(), z.data()}; }
    Imath::V3f get(std::size_t k) const { return Imath::V3f(x[k], y[k], z[k]); }
    void set(std::size_t k, const Imath::V3f& v) {
        x[k] = v.x;
        y[k] = v.y;
        z[k] = v.z;
    }
#if defined(__SSE2__)
    /// Vectors k to k + 3.
    HX::Vec3x4 lanes(std::size_t k) const {
        return HX::Vec3x4::load(&x[k], &y[k], &z[k]);
    }
    void setLanes(std::size_t k, const HX::Vec3x4& v) {
        v.store(&x[k], &y[k], &z[k]);
    }
#endif
};

}  // namespace kobu::guide
