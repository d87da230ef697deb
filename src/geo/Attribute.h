#pragma once

#include <cstdint>
#include <vector>

#include <tbb/concurrent_unordered_map.h>

#include "geo/AttributeBase.h"
#include "geo/AttributeType.h"

namespace HX {

/// A named value array of one element type, static or sampled over time.
///
/// Samples live in a concurrent map from the sample key (the time for a sampled attribute,
/// 0 for a static one) to an array. Reads may run on many threads at once and may insert an
/// interpolated sample; the first insertion of a key wins and every reader returns the stored
/// array. Writes (`writableValues*`, `resetSample`) are for one thread at a time.
///
/// Instantiated for std::int32_t, float, Imath::V3f, Imath::M44f and Imath::C3f.
template <typename T>
class Attribute : public AttributeBase {
public:
    using Element = T;
    using Array = std::vector<T>;

    explicit Attribute(int temporalType);
    Attribute(const Attribute& other);
    ~Attribute() override;

    /// The values at the current time (sampled) or at key 0 (static).
    const Array& values() const;
    /// The values at time `t`: the exact sample, the nearest end sample outside the sampled
    /// range, or a linear interpolation that is stored as a new sample. A NaN time reads the
    /// earliest sample. Empty when the attribute holds no sample.
    const Array& valuesAt(float t) const;

    /// The array stored at the key of the current time, inserted empty when missing.
    Array& writableValues();
    /// The array stored at the key of `t`, inserted empty when missing. Never interpolates.
    /// A NaN time writes the earliest sample (key 0 when there is none yet).
    Array& writableValuesAt(float t);
    /// Replaces the sample at the current key by `count` default elements.
    void resetSample(std::size_t count);

    /// The sample keys in ascending order.
    std::vector<float> sampleTimes() const;

    std::uint64_t memorySize() const override;
    int type() const override { return AttributeTraits<T>::kCode; }
    int temporalType() const override { return m_temporalType; }
    void hash(HashState& state) const override;

private:
    float sampleKey(float t) const { return isSampled() ? t : 0.0f; }
    const Array& interpolate(float t, float key) const;

    mutable tbb::concurrent_unordered_map<float, Array> m_samples;
    const int m_temporalType;
};

using IntAttribute = Attribute<std::int32_t>;
using FloatAttribute = Attribute<float>;
using VectorAttribute = Attribute<Imath::V3f>;
using MatrixAttribute = Attribute<Imath::M44f>;
using ColorAttribute = Attribute<Imath::C3f>;

extern template class Attribute<std::int32_t>;
extern template class Attribute<float>;
extern template class Attribute<Imath::V3f>;
extern template class Attribute<Imath::M44f>;
extern template class Attribute<Imath::C3f>;

}  // namespace HX
