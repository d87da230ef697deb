/*
 * Parses preview options from text: an axis name looked up in a fixed table, and a "WIDTHxHEIGHT"
 * size whose two sides go through parseSide. Each parser returns whether the text was accepted.
 * The outputs can be partly written even when false is returned, for example a valid width
 * followed by a bad height.
 */
#include "preview/PreviewView.h"

#include <cctype>
#include <utility>

namespace preview {

namespace {

bool parseSide(const std::string& text, int& side) {
    // At most five digits keeps std::stoi from overflowing, since 99999 fits in an int; the range
    // check then decides, so "99999" passes the digit test but fails the range test.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // side is assigned before the range test, so a rejected value such as "8" still lands in the
    // output.
    side = std::stoi(text);
    return side >= PreviewView::kSmallestSide && side <= PreviewView::kLargestSide;
}

}  // namespace

bool PreviewView::parseAxis(const std::string& text, PreviewAxis& axis) {
    static const std::pair<const char*, PreviewAxis> kNames[] = {
        {"three-quarter", PreviewAxis::ThreeQuarter},
        {"+x", PreviewAxis::PlusX},
        {"x", PreviewAxis::PlusX},
        {"-x", PreviewAxis::MinusX},
        {"+y", PreviewAxis::PlusY},
        {"y", PreviewAxis::PlusY},
        {"-y", PreviewAxis::MinusY},
        {"+z", PreviewAxis::PlusZ},
        {"z", PreviewAxis::PlusZ},
        {"-z", PreviewAxis::MinusZ},
    };
    for (const auto& name : kNames) {
        if (text == name.first) {
            axis = name.second;
            return true;
        }
    }
    return false;
}

bool PreviewView::parseSize(const std::string& text, int& width, int& height) {
    // Splits at the first 'x'. "960x540" gives "960" and "540"; "x540" fails because the empty
    // width is rejected; "9x6x5" fails because "6x5" is not all digits.
    const std::size_t x = text.find('x');
    return x != std::string::npos && parseSide(text.substr(0, x), width) &&
           parseSide(text.substr(x + 1), height);
}

}  // namespace preview
