#pragma once

#include <cstdint>
#include <type_traits>

#include <ImathColor.h>
#include <ImathMatrix.h>
#include <ImathVec.h>

namespace HX {

/// Element type codes, as stored in cache files and returned by AttributeBase::type.
enum AttributeType : int { Int = 0, Float = 1, Vector = 2, Matrix = 3, Color = 4 };

/// Temporal type codes. Only Sampled (1) counts as sampled; any other value behaves as static.
enum TemporalType : int { Static = 0, Sampled = 1 };

/// Compile-time facts about each element type.
template <typename T>
struct AttributeTraits;

template <>
struct AttributeTraits<std::int32_t> {
    static constexpr int kCode = Int;
    static constexpr int kComponents = 1;
    static std::int32_t defaultValue() { return 0; }
    static std::int32_t lerp(std::int32_t a, std::int32_t b, float w) {
        // Computed in float and truncated toward zero.
        return static_cast<std::int32_t>((1.0f - w) * static_cast<float>(a) +
                                         w * static_cast<float>(b));
    }
};

template <>
struct AttributeTraits<float> {
    static constexpr int kCode = Float;
    static constexpr int kComponents = 1;
    static float defaultValue() { return 0.0f; }
    static float lerp(float a, float b, float w) { return (1.0f - w) * a + w * b; }
};

/// Shared by the types whose elements are runs of float components.
template <typename T, int Code, int Components>
struct FloatComponentTraits {
    static constexpr int kCode = Code;
    static constexpr int kComponents = Components;
    static T lerp(const T& a, const T& b, float w) {
        T result = a;
        float* out = reinterpret_cast<float*>(&result);
        const float* pa = reinterpret_cast<const float*>(&a);
        const float* pb = reinterpret_cast<const float*>(&b);
        for (int i = 0; i < Components; ++i) {
            out[i] = (1.0f - w) * pa[i] + w * pb[i];
        }
        return result;
    }
};

template <>
struct AttributeTraits<Imath::V3f> : FloatComponentTraits<Imath::V3f, Vector, 3> {
    static Imath::V3f defaultValue() { return Imath::V3f(0.0f); }
};

template <>
struct AttributeTraits<Imath::M44f> : FloatComponentTraits<Imath::M44f, Matrix, 16> {
    static Imath::M44f defaultValue() { return Imath::M44f(); }  // identity
};

template <>
struct AttributeTraits<Imath::C3f> : FloatComponentTraits<Imath::C3f, Color, 3> {
    static Imath::C3f defaultValue() { return Imath::C3f(0.0f); }
};

static_assert(sizeof(Imath::V3f) == 12 && sizeof(Imath::C3f) == 12 && sizeof(Imath::M44f) == 64,
              "attribute elements must be tightly packed floats");

/// A tag carrying an element type through generic code.
template <typename T>
struct TypeTag {
    using type = T;
};

/// Calls `visit(TypeTag<T>{})` for the element type of `code` and returns true, or returns
/// false without calling it when `code` is not an element type code.
template <typename Visitor>
bool dispatchAttributeType(int code, Visitor&& visit) {
    switch (code) {
        case Int:
            visit(TypeTag<std::int32_t>{});
            return true;
        case Float:
            visit(TypeTag<float>{});
            return true;
        case Vector:
            visit(TypeTag<Imath::V3f>{});
            return true;
        case Matrix:
            visit(TypeTag<Imath::M44f>{});
            return true;
        case Color:
            visit(TypeTag<Imath::C3f>{});
            return true;
        default:
            return false;
    }
}

}  // namespace HX
