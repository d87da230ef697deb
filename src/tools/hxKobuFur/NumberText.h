#pragma once

#include <optional>
#include <string>

namespace HX {

/// The whole of `text` as a finite 32-bit float. Otherwise nothing, and `problem` completes
/// a sentence about the text: "is not a number", "is outside the range of a 32-bit float"
/// (1e39), "is not finite" (inf, nan).
std::optional<float> parseFiniteFloat(const std::string& text, std::string& problem);

/// The whole of `text` as an int. Otherwise nothing, and `problem` says "is not an integer"
/// or "is outside the range of an integer".
std::optional<int> parseInteger(const std::string& text, std::string& problem);

}  // namespace HX
