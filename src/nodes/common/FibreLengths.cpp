#include "nodes/common/FibreLengths.h"

#include <vector>

#include "geo/AttributeType.h"
#include "geo/LargeArray.h"

namespace kobu {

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
    for (std::size_t f = 0; f < count; ++f) {
        lengths[f] = polylineLength(layout.points(f), layout.count(f));
    }
    return lengths.data();
}

}  // namespace kobu
