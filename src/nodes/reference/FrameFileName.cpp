/*
 * Turns a printf-style file-name pattern with at most one %d or %i conversion into a literal
 * prefix, the conversion's flags, width and precision, and a literal suffix, then formats frame
 * numbers by C's integer rules without calling printf. parse must succeed before format. format
 * refuses names longer than kMaxLength. frameNumber turns a time value into the int that is
 * formatted.
 */
#include "nodes/reference/FrameFileName.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kobu::reference {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// Reads the decimal number at `text[at]`, moving `at` past it. Numbers too large to be a
/// usable width or precision saturate just above the longest name, so they fail the length
/// check instead of overflowing.
std::size_t readCount(const std::string& text, std::size_t& at) {
    std::size_t value = 0;
    while (at < text.size() && isDigit(text[at])) {
        // Each step is clamped to kMaxLength + 1, so value·10 stays small: "99999999999999999999"
        // yields kMaxLength + 1 and cannot wrap.
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(text[at] - '0'),
                                      FrameFileName::kMaxLength + 1);
        ++at;
    }
    return value;
}

std::string refusal(const std::string& pattern, const std::string& reason) {
    return "The file name " + pattern + " " + reason +
           "; only one integer conversion such as %04d, and %% for a percent sign, are allowed.";
}

}  // namespace

std::optional<FrameFileName> FrameFileName::parse(const std::string& pattern, std::string& error) {
    FrameFileName name;
    // Literal text goes into the prefix until the conversion, then into the suffix.
    std::string* literal = &name.m_prefix;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char c = pattern[at++];
        if (c != '%') {
            literal->push_back(c);
            continue;
        }
        // "%%" gives one literal percent sign on either side of the conversion.
        if (at < pattern.size() && pattern[at] == '%') {
            literal->push_back('%');
            ++at;
            continue;
        }
        if (name.m_hasConversion) {
            error = refusal(pattern, "holds more than one conversion");
            return std::nullopt;
        }
        // Flags may repeat and come in any order; a '0' read here is a flag, so "%04d" has zero
        // padding and width 4.
        for (; at < pattern.size(); ++at) {
            const char flag = pattern[at];
            if (flag == '-') {
                name.m_leftAlign = true;
            } else if (flag == '0') {
                name.m_zeroPad = true;
            } else if (flag == '+') {
                name.m_positiveSign = '+';
            } else if (flag == ' ') {
                // '+' wins over ' ' whatever their order, as in C.
                name.m_positiveSign = name.m_positiveSign == '+' ? '+' : ' ';
            } else {
                break;
            }
        }
        name.m_width = readCount(pattern, at);
        if (at < pattern.size() && pattern[at] == '.') {
            ++at;
            // A '.' with no digits gives precision 0, as in C.
            name.m_precision = readCount(pattern, at);
        }
        // Only 'd' and 'i' are accepted; the message names the refused character or the end of the
        // pattern.
        if (at >= pattern.size() || (pattern[at] != 'd' && pattern[at] != 'i')) {
            error = refusal(pattern, at >= pattern.size() ? "ends inside a conversion"
                                                          : "holds the conversion character '" +
                                                                std::string(1, pattern[at]) + "'");
            return std::nullopt;
        }
        ++at;
        name.m_hasConversion = true;
        literal = &name.m_suffix;
    }
    return name;
}

std::optional<int> FrameFileName::frameNumber(double value) {
    // Rounding through float first makes the frame match a single-precision time: 2.9999999
    // becomes 3.0f and gives 3, not 2. Truncation is towards zero, so −1.5 gives −1.
    const auto single = static_cast<double>(static_cast<float>(value));
    if (!std::isfinite(single)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(single);
    // Out-of-range values are refused before the cast, which would otherwise be undefined.
    if (truncated < static_cast<double>(std::numeric_limits<int>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(truncated);
}

std::optional<std::string> FrameFileName::format(int frame, std::string& error) const {
    std::string path = m_prefix;
    if (m_hasConversion) {
        appendFrame(frame, path);
    }
    path += m_suffix;
    // The whole name is checked, since a long frame number can push a short pattern past the
    // limit.
    if (path.size() > kMaxLength) {
        error = "The file name for frame " + std::to_string(frame) + " would be " +
                std::to_string(path.size()) + " characters long; at most " +
                std::to_string(kMaxLength) + " are allowed.";
        return std::nullopt;
    }
    return path;
}

void FrameFileName::appendFrame(int frame, std::string& out) const {
    // Widened so that negating the smallest int cannot overflow.
    const std::int64_t value = frame;
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (m_precision) {
        // An explicit precision of 0 prints no digit at all for 0, as in C.
        if (*m_precision == 0 && value == 0) {
            digits.clear();
        } else if (digits.size() < *m_precision) {
            // Frame 7 with "%.3d" gives "007".
            digits.insert(0, *m_precision - digits.size(), '0');
        }
    }
    std::string sign;
    if (value < 0) {
        sign = "-";
    } else if (m_positiveSign != '\0') {
        sign = std::string(1, m_positiveSign);
    }

    const std::size_t length = sign.size() + digits.size();
    // The width counts the sign: frame −7 with "%+05d" gives "-0007", and frame 7 with "%-4d"
    // gives "7" and three spaces.
    const std::size_t padding = m_width > length ? m_width - length : 0;
    if (m_leftAlign) {
        out += sign + digits + std::string(padding, ' ');
    } else if (m_zeroPad && !m_precision) {
        // Zeros go between the sign and the digits; a precision turns zero padding off.
        out += sign + std::string(padding, '0') + digits;
    } else {
        out += std::string(padding, ' ') + sign + digits;
    }
}

}  // namespace kobu::reference
