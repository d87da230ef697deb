#include "geo/Attribute.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/LargeArray.h"

namespace HX {

template <typename T>
Attribute<T>::Attribute(int temporalType) : m_temporalType(temporalType) {}

template <typename T>
Attribute<T>::Attribute(const Attribute& other)
    : AttributeBase(other), m_samples(other.m_samples), m_temporalType(other.m_temporalType) {}

template <typename T>
Attribute<T>::~Attribute() = default;

template <typename T>
const typename Attribute<T>::Array& Attribute<T>::values() const {
    return valuesAt(isSampled() ? currentTime() : 0.0f);
}

template <typename T>
const typename Attribute<T>::Array& Attribute<T>::valuesAt(float t) const {
    if (std::isnan(t)) {
        // A NaN time equals no key and orders against none, so no sample could ever be
        // found or interpolated for it: serve the earliest sample.
        t = -std::numeric_limits<float>::infinity();
    }
    const float key = sampleKey(t);
    const auto found = m_samples.find(key);
    if (found != m_samples.end()) {
        return found->second;
    }
    return interpolate(t, key);
}

template <typename T>
const typename Attribute<T>::Array& Attribute<T>::interpolate(float t, float key) const {
    static const Array kEmpty;
    const std::vector<float> times = sampleTimes();
    if (times.empty()) {
        return kEmpty;
    }
    if (t <= times.front() || times.size() == 1) {
        return m_samples.find(times.front())->second;
    }
    if (t >= times.back()) {
        return m_samples.find(times.back())->second;
    }
    std::size_t i = 0;
    while (!(times[i + 1] > t)) {
        ++i;
    }
    const Array& a = m_samples.find(times[i])->second;
    const Array& b = m_samples.find(times[i + 1])->second;
    const float w = (t - times[i]) / (times[i + 1] - times[i]);

    // Elements past the end of the shorter sample have nothing to blend with.
    Array result(std::min(a.size(), b.size()));
    for (std::size_t j = 0; j < result.size(); ++j) {
        result[j] = AttributeTraits<T>::lerp(a[j], b[j], w);
    }
    // Another reader may have stored this time meanwhile; the first insertion wins.
    return m_samples.emplace(key, std::move(result)).first->second;
}

template <typename T>
typename Attribute<T>::Array& Attribute<T>::writableValues() {
    return writableValuesAt(currentTime());
}

template <typename T>
typename Attribute<T>::Array& Attribute<T>::writableValuesAt(float t) {
    if (std::isnan(t) && isSampled()) {
        // Stored under NaN, a sample could never be found again and every write would add
        // another: write the earliest sample instead, the one a NaN read serves.
        const std::vector<float> times = sampleTimes();
        t = times.empty() ? 0.0f : times.front();
    }
    return m_samples.emplace(sampleKey(t), Array()).first->second;
}

template <typename T>
void Attribute<T>::resetSample(std::size_t count) {
    Array& values = writableValues();
    if (values.capacity() < count) {
        // Fresh arrays of generated geometry run to hundreds of megabytes: make them resident
        // in parallel and on huge pages before they are filled.
        Array fresh;
        fresh.reserve(count);
        prepareLargeStorage(fresh.data(), count * sizeof(T));
        values.swap(fresh);
    }
    values.assign(count, AttributeTraits<T>::defaultValue());
}

template <typename T>
std::vector<float> Attribute<T>::sampleTimes() const {
    std::vector<float> times;
    times.reserve(m_samples.size());
    for (const auto& sample : m_samples) {
        times.push_back(sample.first);
    }
    std::sort(times.begin(), times.end());
    return times;
}

template <typename T>
std::uint64_t Attribute<T>::memorySize() const {
    std::uint64_t bytes = 0;
    for (const auto& sample : m_samples) {
        bytes += sample.second.size() * sizeof(T);
    }
    return bytes;
}

template <typename T>
void Attribute<T>::hash(HashState& state) const {
    const std::vector<float> times = sampleTimes();
    state.step(times.data(), times.size() * sizeof(float));
    for (const float time : times) {
        const Array& sample = m_samples.find(time)->second;
        state.step(sample.data(), sample.size() * sizeof(T));
    }
}

template class Attribute<std::int32_t>;
template class Attribute<float>;
template class Attribute<Imath::V3f>;
template class Attribute<Imath::M44f>;
template class Attribute<Imath::C3f>;

}  // namespace HX
