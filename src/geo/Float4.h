#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

namespace HX {

/// Four floats worked on at once with SSE. Each lane gives the bits the same float arithmetic
/// gives one value at a time (IEEE add, subtract, multiply, divide and square root, rounded
/// alike), so code written once in the order of its scalar form computes four lookups exactly
/// as four scalar calls would.
struct Float4 {
    __m128 lanes;

    Float4() : lanes(_mm_setzero_ps()) {}
    explicit Float4(__m128 values) : lanes(values) {}
    /// The same value in every lane.
    explicit Float4(float value) : lanes(_mm_set1_ps(value)) {}

    static Float4 load(const float* values) { return Float4(_mm_loadu_ps(values)); }
    void store(float* values) const { _mm_storeu_ps(values, lanes); }

    friend Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.lanes, b.lanes)); }
    friend Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.lanes, b.lanes)); }
    friend Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.lanes, b.lanes)); }
    friend Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.lanes, b.lanes)); }
    friend Float4 sqrt(Float4 a) { return Float4(_mm_sqrt_ps(a.lanes)); }
    /// The sign flipped, as scalar negation does (0 becomes −0).
    friend Float4 operator-(Float4 a) { return Float4(_mm_xor_ps(a.lanes, _mm_set1_ps(-0.0f))); }

    // A float beside four stands for itself in every lane, as in scalar code.
    friend Float4 operator+(Float4 a, float b) { return a + Float4(b); }
    friend Float4 operator-(Float4 a, float b) { return a - Float4(b); }
    friend Float4 operator*(float a, Float4 b) { return Float4(a) * b; }

    /// Whether every lane lies in [low, high]; false for a lane that is not a number.
    bool allWithin(float low, float high) const {
        const __m128 above = _mm_cmpge_ps(lanes, _mm_set1_ps(low));
        const __m128 below = _mm_cmple_ps(lanes, _mm_set1_ps(high));
        return _mm_movemask_ps(_mm_and_ps(above, below)) == 0xF;
    }
};

}  // namespace HX

#endif
