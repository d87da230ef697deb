/*
 * Parses the text of a frame range into a FrameRange. The text is split at every colon, and each
 * part must be a whole integer. Two or three parts give the first frame, the end and a step that
 * defaults to 1. Bounds, order and step are then checked in that order, and the first rule that
 * fails is reported in `problem`.
 */
#include "FrameRange.h"

#include <charconv>
#include <vector>

namespace {

// The integer spelled by the whole of `text`, or nothing.
std::optional<long long> readInteger(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading minus but no plus sign or spaces. A part such as "12x" stops
    // early and is refused by the stop check, and an empty part, as in "1::5", is refused too.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> splitAtColons(const std::string& text) {
    // Starting with one empty part makes text without a colon yield one part, and a trailing colon
    // yield an empty last part.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ':') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

}  // namespace

std::optional<FrameRange> FrameRange::parse(const std::string& text, std::string& problem) {
    const std::vector<std::string> parts = splitAtColons(text);
    std::vector<long long> numbers;
    for (const std::string& part : parts) {
        if (const auto number = readInteger(part)) {
            numbers.push_back(*number);
        }
    }
    // Comparing the number count with the part count catches any part that is not an integer:
    // "1:x" gives two parts but only one number.
    if (parts.size() < 2 || parts.size() > 3 || numbers.size() != parts.size()) {
        problem =
            "\"" + text + "\" is not a frame range first:last or first:last:step of whole numbers";
        return std::nullopt;
    }
    const long long first = numbers[0];
    const long long end = numbers[1];
    const long long step = parts.size() == 3 ? numbers[2] : 1;
    if (first < -kFrameBound || end > kFrameBound) {
        problem = "the frames of \"" + text + "\" must lie between " +
                  std::to_string(-kFrameBound) + " and " + std::to_string(kFrameBound);
    } else if (end < first) {
        problem = "the frame range \"" + text + "\" ends before it starts";
    } else if (step < 1 || step > 2 * kFrameBound) {
        problem = "the step of the frame range \"" + text + "\" must be a whole number from 1 to " +
                  std::to_string(2 * kFrameBound);
    } else {
        return FrameRange(static_cast<int>(first), static_cast<int>(end), static_cast<int>(step));
    }
    return std::nullopt;
}
