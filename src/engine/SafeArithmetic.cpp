/*
 * Implements the two integer helpers so that neither can hit undefined behaviour. The float-to-int
 * conversion filters NaN and clamps before casting, and the addition runs in unsigned arithmetic,
 * where overflow wraps by definition.
 */
#include "engine/SafeArithmetic.h"

#include <cmath>
#include <limits>

namespace kobu {

std::int32_t saturatingTrunc(double value) {
    constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(kLowest)) {
        return kLowest;
    }
    if (value >= static_cast<double>(kHighest)) {
        return kHighest;
    }
    // Reached only for values strictly inside the int range, where the cast truncates toward zero:
    // -2.7 gives -2 and 2.7 gives 2.
    return static_cast<std::int32_t>(value);
}

std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps modulo 2^32, and converting back yields the two's-complement value,
    // so INT_MAX + 1 gives INT_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace kobu
