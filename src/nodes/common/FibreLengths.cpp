#include "nodes/common/FibreLengths.h"

#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geo/AttributeType.h"
#include "geo/LargeArray.h"

namespace kobu {

namespace {

/// Fibres per task when measuring them: a fibre costs a few square roots.
constexpr std::size_t kLengthGrain = 4096;

}  // namespace

float polylineLength(const Imath::V3f* points, std::size_t count) {
    float length = 0.0f;
    for (std::size_t j = 1; j < count; ++j) {
        length += (points[j] - points[j - 1]).length();
    }
    return length;
}

float* fibreLengths(HX::GeoObject& fibres, const FibreLayout& layout) {
    const std::size_t count = layout.fibreCount();
    if (const auto existing = fibres.findAttribute<float>("length")) {
        if (existing->values().size() == count) {
            return existing->writableValues().data();
        }
        fibres.removeAttribute("length");
    }
    std::vector<float>& lengths =
        fibres.createAttribute<float>("length", 0, HX::Static)->writableValues();
    HX::resizeLargeArray(lengths, count);
    // Each fibre's length is its own, so measuring them in parallel gives the same values.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kLengthGrain),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t f = range.begin(); f != range.end(); ++f) {
                              lengths[f] = polylineLength(layout.points(f), layout.count(f));
                          }
                      });
    return lengths.data();
}

}  // namespace kobu
