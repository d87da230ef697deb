#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <ImathMatrix.h>

#include "geo/Float4.h"

namespace HX {

/// Four 3-vectors, one lane each, stored component by component.
struct Vec3x4 {
    Float4 x;
    Float4 y;
    Float4 z;

    /// The four vectors given as four rows of four floats (x, y, z, ignored).
    static Vec3x4 fromRows(const float* row0, const float* row1, const float* row2,
                           const float* row3) {
        __m128 a = _mm_loadu_ps(row0);
        __m128 b = _mm_loadu_ps(row1);
        __m128 c = _mm_loadu_ps(row2);
        __m128 d = _mm_loadu_ps(row3);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        return {Float4(a), Float4(b), Float4(c)};
    }

    /// Four consecutive points, read as their twelve floats x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3
    /// z3 and shuffled into one register per axis; nothing past the fourth point is read.
    static Vec3x4 fromPacked(const Imath::V3f* points) {
        const float* values = &points[0].x;
        const __m128 a = _mm_loadu_ps(values);
        const __m128 b = _mm_loadu_ps(values + 4);
        const __m128 c = _mm_loadu_ps(values + 8);
        const __m128 b2b3c0c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128 a1a1b0b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
        const __m128 b3b3c2c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
        const __m128 a2a2b1b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 c0c0c3c3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
        return {Float4(_mm_shuffle_ps(a, b2b3c0c1, _MM_SHUFFLE(3, 0, 3, 0))),
                Float4(_mm_shuffle_ps(a1a1b0b0, b3b3c2c2, _MM_SHUFFLE(2, 0, 2, 0))),
                Float4(_mm_shuffle_ps(a2a2b1b1, c0c0c3c3, _MM_SHUFFLE(2, 0, 2, 0)))};
    }

    static Vec3x4 load(const float* xs, const float* ys, const float* zs) {
        return {Float4::load(xs), Float4::load(ys), Float4::load(zs)};
    }

    friend Vec3x4 operator+(const Vec3x4& a, const Vec3x4& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend Vec3x4 operator-(const Vec3x4& a, const Vec3x4& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    /// The same vector in every lane.
    static Vec3x4 broadcast(const Imath::V3f& v) { return {Float4(v.x), Float4(v.y), Float4(v.z)}; }

    friend Vec3x4 operator-(const Vec3x4& a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3x4 operator*(Float4 a, const Vec3x4& b) { return {a * b.x, a * b.y, a * b.z}; }
    friend Vec3x4 operator*(const Vec3x4& a, Float4 b) { return {a.x * b, a.y * b, a.z * b}; }
    /// Dot product, summed in Imath's order.
    friend Float4 operator^(const Vec3x4& a, const Vec3x4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    /// Cross product, as Imath's `%`.
    friend Vec3x4 operator%(const Vec3x4& a, const Vec3x4& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    friend Vec3x4 operator/(const Vec3x4& a, Float4 b) { return {a.x / b, a.y / b, a.z / b}; }
    /// Each vector as a row times `m`, summed in Imath's order.
    friend Vec3x4 operator*(const Vec3x4& v, const Imath::M33f& m) {
        return {v.x * Float4(m[0][0]) + v.y * Float4(m[1][0]) + v.z * Float4(m[2][0]),
                v.x * Float4(m[0][1]) + v.y * Float4(m[1][1]) + v.z * Float4(m[2][1]),
                v.x * Float4(m[0][2]) + v.y * Float4(m[1][2]) + v.z * Float4(m[2][2])};
    }
    /// x·x + y·y + z·z, summed in Imath's order.
    Float4 length2() const { return x * x + y * y + z * z; }

    void store(float* xs, float* ys, float* zs) const {
        x.store(xs);
        y.store(ys);
        z.store(zs);
    }
};

}  // namespace HX

#endif
