#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

/// An 8-bit RGB colour.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

/// An 8-bit RGB picture, rows from the top, that can be saved as a PNG file.
class PreviewImage {
public:
    PreviewImage(int width, int height, Rgb fill);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rgb pixel(int x, int y) const;
    /// Sets one pixel; coordinates outside the picture are ignored.
    void setPixel(int x, int y, Rgb colour);

    /// Writes the picture as a PNG file; returns why it failed, or "" on success.
    std::string writePng(const std::string& path) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_rgb;
};

}  // namespace preview
