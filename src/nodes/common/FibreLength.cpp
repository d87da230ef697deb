#include "nodes/common/FibreLength.h"

namespace kobu {

float fibreLength(const Imath::V3f* points, std::size_t count) {
    float length = 0.0f;
    for (std::size_t j = 1; j < count; ++j) {
        length += (points[j] - points[j - 1]).length();
    }
    return length;
}

}  // namespace kobu
