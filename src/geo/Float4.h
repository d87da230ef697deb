#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

namespace HX {

/// Which of four lanes a comparison held in: all bits set in a lane where it held.
struct Mask4 {
    __m128 bits;

    friend Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.bits, b.bits)}; }
};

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
    /// first, first + 1, first + 2 and first + 3, each converted from int as a cast does.
    static Float4 ramp(int first) {
        return Float4(
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3))));
    }
    /// Where `where` holds, the lane of `ifTrue`, elsewhere that of `ifFalse`.
    static Float4 select(Mask4 where, Float4 ifTrue, Float4 ifFalse) {
        return Float4(_mm_or_ps(_mm_and_ps(where.bits, ifTrue.lanes),
                                _mm_andnot_ps(where.bits, ifFalse.lanes)));
    }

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

    /// The lesser lane, or `b`'s where either is not a number (as `minps` gives it).
    friend Float4 min(Float4 a, Float4 b) { return Float4(_mm_min_ps(a.lanes, b.lanes)); }
    /// The greater lane, or `b`'s where either is not a number (as `maxps` gives it).
    friend Float4 max(Float4 a, Float4 b) { return Float4(_mm_max_ps(a.lanes, b.lanes)); }

    // Comparisons as scalar ones: false in a lane that is not a number.
    friend Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.lanes, b.lanes)}; }
    friend Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.lanes, b.lanes)}; }
    friend Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.lanes, b.lanes)}; }

    /// Each lane as std::floor, or std::ceil, then converted to int, for values far inside the
    /// int range: the truncation, corrected by one where it went the wrong way.
    void storeFloor(int* values) const {
        const __m128i truncated = _mm_cvttps_epi32(lanes);
        const __m128 above = _mm_cmplt_ps(lanes, _mm_cvtepi32_ps(truncated));
        storeInts(values, _mm_add_epi32(truncated, _mm_castps_si128(above)));
    }
    void storeCeil(int* values) const {
        const __m128i truncated = _mm_cvttps_epi32(lanes);
        const __m128 below = _mm_cmpgt_ps(lanes, _mm_cvtepi32_ps(truncated));
        storeInts(values, _mm_sub_epi32(truncated, _mm_castps_si128(below)));
    }

    /// Whether every lane lies in [low, high]; false for a lane that is not a number.
    bool allWithin(float low, float high) const {
        const __m128 above = _mm_cmpge_ps(lanes, _mm_set1_ps(low));
        const __m128 below = _mm_cmple_ps(lanes, _mm_set1_ps(high));
        return _mm_movemask_ps(_mm_and_ps(above, below)) == 0xF;
    }

private:
    static void storeInts(int* values, __m128i ints) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values), ints);
    }
};

}  // namespace HX

#endif
