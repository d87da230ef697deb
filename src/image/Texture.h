#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "image/Image.h"
#include "image/ImageCache.h"

namespace HX {

/// A texture made of up to 16384 image tiles addressed by UDIM numbers: tile 1001 covers
/// (u, v) in [0, 1) x [0, 1), u tiles run 0 to 9 across and v tiles upwards. Every "<UDIM>" in
/// the file name stands for the tile number; a name without it gives one image for all tiles.
///
/// Tiles load on first use, through the image cache when the texture has one. A tile that
/// failed to load is reported once and stays failed for the life of the texture, even if its
/// file appears later. Held by shared pointer; `image` and `lookup` may be called from any
/// number of threads: once a tile is settled they take no lock.
class Texture {
public:
    using Ptr = std::shared_ptr<Texture>;

    /// The number of tile slots; valid tile numbers are 0 to kTileCount - 1.
    static constexpr int kTileCount = 16384;

    /// A texture reading tiles named after `fileName`, through `cache` when it is not null.
    Texture(std::string fileName, ImageCache::Ptr cache);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// The tile number 1001 + floor(u) + 10 floor(v). Coordinates too large for any tile, and
    /// non-finite ones, give -1; either way the number may lie outside [0, kTileCount).
    static int tileNumber(float u, float v);

    /// The image of the tile that (u, v) falls in, loading it on first use; empty when the
    /// tile failed to load or its number has no slot (no load is then attempted).
    Image::ConstPtr image(float u, float v) const;

    /// The nearest pixel of the tile at (u, v) (`Image::sampleNearest`), or (0, 0, 0, 0)
    /// without a tile image.
    Image::Pixel lookup(float u, float v) const;

    const std::string& fileName() const { return m_fileName; }

private:
    struct TileSlot;

    /// The image pointer held by the slot of the tile at (u, v), loading it on first use; null
    /// when the tile failed or has no slot. A loaded slot never changes again.
    const Image::ConstPtr* loadedTile(float u, float v) const;
    /// Loads tile `tile` into its slot unless another thread settled it meanwhile.
    void loadTile(int tile) const;
    std::string tileFileName(int tile) const;

    std::string m_fileName;
    ImageCache::Ptr m_cache;
    std::unique_ptr<TileSlot[]> m_tiles;
    /// Serialises loading; settled slots are read without it.
    mutable std::mutex m_loadMutex;
};

}  // namespace HX
