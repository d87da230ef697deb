#pragma once

#include <string>

#include "preview/PreviewImage.h"

namespace preview {

/// Draws a one-line caption into a picture's lower left corner with a small built-in bitmap
/// font, scaled with the picture's height.
///
/// The font holds what captions need: digits, ".", ",", ":", "-", space and the lower-case
/// letters; any other character is drawn as a space.
class PreviewCaption {
public:
    /// Glyph cells are this many font pixels wide and high, spacing included.
    static constexpr int kCellWidth = 6;
    static constexpr int kCellHeight = 9;

    explicit PreviewCaption(std::string text) : m_text(std::move(text)) {}

    /// The font pixel size used for a picture of that height.
    static int scaleFor(int imageHeight);

    void draw(PreviewImage& image, Rgb colour, Rgb shadow) const;

private:
    void drawGlyph(PreviewImage& image, char c, int left, int top, int scale, Rgb colour) const;

    std::string m_text;
};

}  // namespace preview
