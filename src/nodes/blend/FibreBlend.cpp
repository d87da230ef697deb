/*
 * Caps the node's random share of the blend at 1.
 */
#include "nodes/blend/FibreBlend.h"

#include <algorithm>

namespace kobu::blend {

float FibreBlend::randomShare(float blendRandom) {
    return std::min(blendRandom, 1.0f);
}

}  // namespace kobu::blend
