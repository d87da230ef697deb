/*
 * Parses a printf-style frame name into literal prefix and suffix text plus one integer
 * conversion's flags, width and precision, then formats frame numbers itself. parse walks the text
 * one character at a time and adds literals to the prefix. Once parseConversion has consumed a
 * conversion and set m_hasConversion, literals go to the suffix. format and boundedName join the
 * prefix, formatNumber's output and the suffix. frameNumber turns a frame parameter into the int
 * they take.
 */
#include "geo/FrameNameTemplate.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace HX {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '0';
}

// Reads the decimal number at text[pos], moving `pos` past it. Gives nothing when it exceeds
// `limit`.
std::optional<int> readField(const std::string& text, std::size_t& pos, int limit) {
    int value = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        // Once over the limit, the remaining digits are still skipped so pos lands past the whole
        // field, but value stops growing; with limit 2047 it never exceeds 20479, so the int
        // cannot overflow.
        if (value > limit) {
            continue;
        }
        value = value * 10 + (text[pos] - '0');
    }
    return value > limit ? std::nullopt : std::optional<int>(value);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::optional<FrameNameTemplate> FrameNameTemplate::parse(const std::string& text,
                                                          std::string& problem) {
    FrameNameTemplate name;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Chosen again for each character, because a conversion met earlier in the loop switches
        // literal text from the prefix to the suffix.
        std::string& literal = name.m_hasConversion ? name.m_suffix : name.m_prefix;
        if (text[pos] != '%') {
            literal += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == '%') {
            literal += '%';
            pos += 2;
        } else if (name.m_hasConversion) {
            problem = "the name " + quoted(text) +
                      " holds more than one conversion; only one integer "
                      "conversion such as %04d is accepted (write %% for a percent sign)";
            return std::nullopt;
        } else {
            const auto next = name.parseConversion(text, pos, problem);
            if (!next) {
                return std::nullopt;
            }
            pos = *next;
        }
    }
    return name;
}

std::optional<std::size_t> FrameNameTemplate::parseConversion(const std::string& text,
                                                              std::size_t start,
                                                              std::string& problem) {
    std::size_t pos = start + 1;
    for (; pos < text.size() && isFlag(text[pos]); ++pos) {
        m_leftAlign |= text[pos] == '-';
        m_plusSign |= text[pos] == '+';
        m_spaceSign |= text[pos] == ' ';
        m_zeroPad |= text[pos] == '0';
    }
    const std::optional<int> width = readField(text, pos, kMaxFieldWidth);
    // -1 means no precision; a '.' followed by no digits reads as precision 0, as printf treats
    // it.
    std::optional<int> precision = -1;
    if (width && pos < text.size() && text[pos] == '.') {
        precision = readField(text, ++pos, kMaxFieldWidth);
    }
    // The conversion's text up to and including the character at pos, used in the messages; for
    // "%5x" that is "%5x".
    const std::string conversion = text.substr(start, pos + 1 - start);
    if (!width || !precision) {
        problem = "the conversion " + quoted(conversion) + " in the name " + quoted(text) +
                  " asks for more than " + std::to_string(kMaxFieldWidth) + " characters";
        return std::nullopt;
    }
    if (pos >= text.size() || (text[pos] != 'd' && text[pos] != 'i')) {
        problem = "the conversion " + quoted(conversion) + " in the name " + quoted(text) +
                  " is not an integer conversion; only one conversion such as %04d is accepted "
                  "(write %% for a percent sign)";
        return std::nullopt;
    }
    m_width = *width;
    m_precision = *precision;
    m_hasConversion = true;
    return pos + 1;
}

std::string FrameNameTemplate::format(int frame) const {
    return m_hasConversion ? m_prefix + formatNumber(frame) + m_suffix : m_prefix;
}

std::optional<std::string> FrameNameTemplate::boundedName(int frame, std::string& problem) const {
    std::string name = format(frame);
    if (name.size() > kMaxNameLength) {
        problem = "The file name for frame " + std::to_string(frame) + " would be " +
                  std::to_string(name.size()) + " characters long; at most " +
                  std::to_string(kMaxNameLength) + " are allowed.";
        return std::nullopt;
    }
    return name;
}

std::optional<int> FrameNameTemplate::frameNumber(double value) {
    // Rounding through float first gives the value a float parameter would hold: 2.9999999 becomes
    // 3.0f, so the frame is 3, not 2.
    const auto single = static_cast<double>(static_cast<float>(value));
    if (!std::isfinite(single)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(single);
    if (truncated < static_cast<double>(std::numeric_limits<int>::min()) ||
        truncated > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(truncated);
}

std::string FrameNameTemplate::formatNumber(int frame) const {
    const std::int64_t value = frame;
    // Widening to 64 bits first lets INT_MIN be negated without overflow: -2147483648 gives
    // magnitude 2147483648.
    const std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    // Precision 0 prints nothing for zero, as printf does.
    std::string digits = m_precision == 0 && magnitude == 0 ? "" : std::to_string(magnitude);
    if (m_precision > 0 && digits.size() < static_cast<std::size_t>(m_precision)) {
        digits.insert(0, static_cast<std::size_t>(m_precision) - digits.size(), '0');
    }
    const std::string sign = value < 0 ? "-" : m_plusSign ? "+" : m_spaceSign ? " " : "";
    const std::size_t length = sign.size() + digits.size();
    // Width pads the sign and digits together; for %+05d and 42 the length is 3, so 2 zeros go
    // between sign and digits, giving "+0042".
    const std::size_t padding = static_cast<std::size_t>(m_width) > length ? m_width - length : 0;
    if (m_leftAlign) {
        return sign + digits + std::string(padding, ' ');
    }
    // As in printf, a given precision or the '-' flag overrides '0', and space padding goes before
    // the sign.
    if (m_zeroPad && m_precision < 0) {
        return sign + std::string(padding, '0') + digits;
    }
    return std::string(padding, ' ') + sign + digits;
}

}  // namespace HX
