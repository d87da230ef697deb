#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace HX {

/// A file name that receives a frame number through at most one printf-style integer
/// conversion, such as "shot.%04d.fur", with "%%" standing for one percent sign.
///
/// The conversion may carry the flags '-', '+', ' ' and '0', a width and a precision, and ends
/// in 'd' or 'i'; any other conversion is refused when parsing. The name is formatted here,
/// never handed to printf, so a name read from a file or a command line cannot make the
/// process read or write memory it does not own. Formatting gives what printf would give.
class FrameNameTemplate {
public:
    /// The largest width or precision accepted, which bounds the length of a formatted name.
    static constexpr int kMaxFieldWidth = 2047;
    /// The longest name `boundedName` gives.
    static constexpr std::size_t kMaxNameLength = 2047;

    /// Parses `text`. Returns nothing, and says why in `problem`, when it holds a conversion
    /// other than one integer conversion.
    static std::optional<FrameNameTemplate> parse(const std::string& text, std::string& problem);

    /// True when the name holds an integer conversion; without one, every frame gives the
    /// same name.
    bool hasConversion() const { return m_hasConversion; }

    /// The name for `frame`.
    std::string format(int frame) const;

    /// The name for `frame`, or nothing (with `problem` set) when it would be longer than
    /// `kMaxNameLength` characters: for names that become paths the system must open.
    std::optional<std::string> boundedName(int frame, std::string& problem) const;

    /// The frame number a frame value gives: truncated toward zero after rounding to single
    /// precision, as a float parameter holds it; nothing when it is not finite or does not fit
    /// in an int.
    static std::optional<int> frameNumber(double value);

private:
    /// Reads the conversion that starts at text[start] (a '%' that is not doubled) and returns
    /// the position after it, or returns nothing with `problem` set.
    std::optional<std::size_t> parseConversion(const std::string& text, std::size_t start,
                                               std::string& problem);
    /// The conversion's digits, sign and padding for `frame`.
    std::string formatNumber(int frame) const;

    /// The text before and after the conversion, with every "%%" already made one '%'.
    std::string m_prefix;
    std::string m_suffix;
    bool m_hasConversion = false;
    bool m_leftAlign = false;
    bool m_plusSign = false;
    bool m_spaceSign = false;
    bool m_zeroPad = false;
    int m_width = 0;
    /// -1 when the conversion gives no precision.
    int m_precision = -1;
};

}  // namespace HX
