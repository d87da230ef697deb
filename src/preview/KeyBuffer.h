#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "preview/PreviewImage.h"

namespace preview {

/// A depth buffer whose cells keep the smallest key drawn into them: depth in the high half (a
/// positive float's bits order like the float) and the colour in the low bits, so equal depths
/// resolve by colour. Each thread draws into a buffer of its own, and buffers combine by taking
/// the smaller key of each cell, so the picture never depends on the drawing order or the
/// thread count.
class KeyBuffer {
public:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

    KeyBuffer(int width, int height)
        : m_width(width), m_height(height), m_cells(std::size_t(width) * height, kEmpty) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    /// The key of a colour at a depth.
    static std::uint64_t key(float depth, Rgb colour) {
        return depthKey(depth) | (std::uint64_t(colour.r) << 16) | (std::uint64_t(colour.g) << 8) |
               colour.b;
    }
    /// The smallest key any colour can have at `depth`.
    static std::uint64_t depthKey(float depth) {
        std::uint32_t bits;
        std::memcpy(&bits, &depth, sizeof(bits));
        return std::uint64_t(bits) << 32;
    }

    /// The cell of pixel (x, y), or -1 off the picture.
    long cell(int x, int y) const {
        return unsigned(x) < unsigned(m_width) && unsigned(y) < unsigned(m_height)
                   ? long(y) * m_width + x
                   : -1;
    }
    /// Whether `cell` (off the picture when negative) already holds something nearer than a
    /// point at depth key `depth`: then the point need not be shaded there at all.
    bool hides(long cell, std::uint64_t depth) const {
        return cell < 0 || m_cells[std::size_t(cell)] < depth;
    }
    void keep(long cell, std::uint64_t key) {
        if (cell >= 0 && key < m_cells[std::size_t(cell)]) {
            m_cells[std::size_t(cell)] = key;
        }
    }

    /// Keeps, cell by cell, the smaller of this buffer's key and `other`'s.
    void combine(const KeyBuffer& other) {
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            if (other.m_cells[i] < m_cells[i]) {
                m_cells[i] = other.m_cells[i];
            }
        }
    }

    /// The colour kept at a cell, or `background` where nothing was drawn.
    Rgb colour(std::size_t cell, Rgb background) const {
        const std::uint64_t key = m_cells[cell];
        if (key == kEmpty) {
            return background;
        }
        return {std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
    }

private:
    int m_width;
    int m_height;
    std::vector<std::uint64_t> m_cells;
};

}  // namespace preview
