/*
 * Parses a whole string as a finite float or an int with std::stof and std::stoi, turning their
 * exceptions and partial parses into a problem phrase and an empty result.
 */
#include "tools/hxKobuFur/NumberText.h"

#include <cmath>
#include <stdexcept>

namespace HX {

std::optional<float> parseFiniteFloat(const std::string& text, std::string& problem) {
    std::size_t used = 0;
    try {
        const float value = std::stof(text, &used);
        // stof stops at the first character it cannot use, so "1.5x" uses 3 of 4 characters and is
        // rejected. Trailing white space is rejected the same way.
        if (used != text.size()) {
            problem = "is not a number";
        } else if (!std::isfinite(value)) {
            problem = "is not finite";
        } else {
            return value;
        }
    } catch (const std::out_of_range&) {
        problem = "is outside the range of a 32-bit float";
    } catch (const std::invalid_argument&) {
        problem = "is not a number";
    }
    return std::nullopt;
}

std::optional<int> parseInteger(const std::string& text, std::string& problem) {
    std::size_t used = 0;
    try {
        const int value = std::stoi(text, &used);
        // As with floats, "12abc" parses 12 but uses only 2 characters, so it is refused.
        if (used == text.size()) {
            return value;
        }
        problem = "is not an integer";
    } catch (const std::out_of_range&) {
        problem = "is outside the range of an integer";
    } catch (const std::invalid_argument&) {
        problem = "is not an integer";
    }
    return std::nullopt;
}

}  // namespace HX
