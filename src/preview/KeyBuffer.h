#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace preview {

/// A rectangle of pixels, its bounds included, on the picture.
struct PixelArea {
    int left;
    int top;
    int right;
    int bottom;
};

/// A depth buffer whose cells keep the smallest key drawn into them. A key is a point's depth
/// (a positive float's bits order like the float) whose lowest bits are replaced by how much the
/// point faces the light: colours are worked out once per pixel at the end, not per point drawn,
/// and equal depths resolve by the light. Each thread draws into a buffer of its own, and
/// buffers combine by taking the smaller key of each cell, so the picture never depends on the
/// drawing order or the thread count.
///
/// A dense groom draws each pixel hundreds of times over, mostly behind what is already there.
/// So the buffer also keeps, for each tile of 8 x 8 pixels, a key no smaller than any its cells
/// hold: a disc whose key is no smaller than the bounds of every tile it touches would change
/// nothing, and is not drawn at all. The bounds are tightened every few draws into a tile.
class KeyBuffer {
public:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    /// The levels of light a key holds, in its lowest bits: depths keep 15 bits of precision,
    /// far finer than any picture's depth cue can show.
    static constexpr std::uint32_t kLightLevels = 256;

    KeyBuffer(int width, int height)
        : m_width(width),
          m_height(height),
          m_cells(std::size_t(width) * height, kEmpty),
          m_tilesWide((width + kTileSize - 1) / kTileSize),
          m_tileBounds(std::size_t(m_tilesWide) * ((height + kTileSize - 1) / kTileSize), kEmpty),
          m_tileDraws(m_tileBounds.size(), 0) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    /// The key of a point at `depth` (positive and finite) lit at `light` (below kLightLevels).
    static std::uint32_t key(float depth, std::uint32_t light) {
        std::uint32_t bits;
        std::memcpy(&bits, &depth, sizeof(bits));
        return (bits & ~(kLightLevels - 1)) | light;
    }
    static float depthOf(std::uint32_t key) {
        const std::uint32_t bits = key & ~(kLightLevels - 1);
        float depth;
        std::memcpy(&depth, &bits, sizeof(depth));
        return depth;
    }
    static std::uint32_t lightOf(std::uint32_t key) { return key & (kLightLevels - 1); }

    /// The cell of pixel (x, y), or -1 off the picture.
    long cell(int x, int y) const {
        return unsigned(x) < unsigned(m_width) && unsigned(y) < unsigned(m_height)
                   ? long(y) * m_width + x
                   : -1;
    }
    /// Keeps `key` at `cell` (on the picture) if it is nearer than what the cell holds.
    void keep(long cell, std::uint32_t key) {
        std::uint32_t& kept = m_cells[std::size_t(cell)];
        kept = std::min(kept, key);
    }
    /// Keeps `key` in the cells of columns `left` to `right` of `row` (none when right < left).
    void keepSpan(int row, int left, int right, std::uint32_t key) {
        std::uint32_t* cells = m_cells.data() + std::size_t(row) * m_width;
        for (int column = left; column <= right; ++column) {
            cells[column] = std::min(cells[column], key);
        }
    }
    std::uint32_t at(std::size_t cell) const { return m_cells[cell]; }

    /// Whether every cell of `area` already holds a key no greater than `key`, as far as the
    /// tiles' bounds tell: then drawing `key` there would change nothing.
    bool hides(const PixelArea& area, std::uint32_t key) const {
        for (int row = area.top >> kTileShift; row <= area.bottom >> kTileShift; ++row) {
            const std::uint32_t* bounds = m_tileBounds.data() + std::size_t(row) * m_tilesWide;
            for (int column = area.left >> kTileShift; column <= area.right >> kTileShift;
                 ++column) {
                if (bounds[column] > key) {
                    return false;
                }
            }
        }
        return true;
    }
    /// Notes that keys were drawn into `area`, tightening a tile's bound every few draws.
    void drewInto(const PixelArea& area) {
        for (int row = area.top >> kTileShift; row <= area.bottom >> kTileShift; ++row) {
            for (int column = area.left >> kTileShift; column <= area.right >> kTileShift;
                 ++column) {
                const std::size_t tile = std::size_t(row) * m_tilesWide + column;
                if (++m_tileDraws[tile] == kDrawsPerTightening) {
                    m_tileDraws[tile] = 0;
                    m_tileBounds[tile] = largestInTile(tile);
                }
            }
        }
    }

private:
    /// Tiles are 8 x 8 pixels; areas on the picture have no negative coordinates to shift.
    static constexpr int kTileShift = 3;
    static constexpr int kTileSize = 1 << kTileShift;
    static constexpr std::uint8_t kDrawsPerTightening = 8;

    std::uint32_t largestInTile(std::size_t tile) const {
        const int left = int(tile % m_tilesWide) * kTileSize;
        const int top = int(tile / m_tilesWide) * kTileSize;
        const int right = std::min(left + kTileSize, m_width);
        const int bottom = std::min(top + kTileSize, m_height);
        std::uint32_t largest = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                largest = std::max(largest, m_cells[std::size_t(y) * m_width + x]);
            }
        }
        return largest;
    }

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_cells;
    int m_tilesWide;
    /// For each tile, a key no smaller than any of its cells holds.
    std::vector<std::uint32_t> m_tileBounds;
    /// Draws into each tile since its bound was last tightened.
    std::vector<std::uint8_t> m_tileDraws;
};

}  // namespace preview
