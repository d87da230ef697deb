#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kobu::reference {

/// A file name template that receives a frame number, such as "shot.%04d.fur".
///
/// The template may hold one integer conversion, written the C way ("%d" or "%i", with the
/// flags "-", "+", " " and "0", a width and a precision) and any number of "%%", which stand
/// for one "%". Anything else after a "%" is refused when the template is parsed: the text comes
/// from a file, and no part of it is ever handed to a C formatting function. Formatting follows
/// the C rules for those conversions exactly, so names written for other tools keep working.
class FrameFileName {
public:
    /// The longest file name a template may produce.
    static constexpr std::size_t kMaxLength = 2047;

    /// Parses `pattern`; on refusal returns nothing and sets `error` to a sentence saying why.
    static std::optional<FrameFileName> parse(const std::string& pattern, std::string& error);

    /// The frame number a frame value gives: truncated toward zero after rounding to single
    /// precision; nothing when the value is not finite or does not fit in an int.
    static std::optional<int> frameNumber(double value);

    /// The file name for `frame`; nothing (with `error` set) when it would be longer than
    /// `kMaxLength` characters.
    std::optional<std::string> format(int frame, std::string& error) const;

    /// Whether the name changes with the frame.
    bool hasConversion() const { return m_hasConversion; }

private:
    FrameFileName() = default;

    /// Appends the conversion of `frame` to `out`.
    void appendFrame(int frame, std::string& out) const;

    std::string m_prefix;
    std::string m_suffix;
    bool m_hasConversion = false;
    bool m_leftAlign = false;
    bool m_zeroPad = false;
    /// '+', ' ' or none, the sign a positive number gets.
    char m_positiveSign = '\0';
    std::size_t m_width = 0;
    std::optional<std::size_t> m_precision;
};

}  // namespace kobu::reference
