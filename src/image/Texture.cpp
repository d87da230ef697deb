#include "image/Texture.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include "geo/Log.h"

namespace HX {

namespace {

/// Any coordinate this large lies far outside the tile table; refusing it up front keeps the
/// float-to-int conversions below defined.
constexpr float kMaxTileCoordinate = 1.0e6f;

constexpr const char* kUdimToken = "<UDIM>";

enum class TileState : std::uint8_t { Empty, Loaded, Failed };

}  // namespace

/// One tile: its state is published with release semantics after the image pointer is set,
/// so a reader that acquires Loaded sees the complete pointer, which never changes again.
struct Texture::TileSlot {
    std::atomic<TileState> state{TileState::Empty};
    Image::ConstPtr image;
};

Texture::Texture(std::string fileName, ImageCache::Ptr cache)
    : m_fileName(std::move(fileName)),
      m_cache(std::move(cache)),
      m_tiles(std::make_unique<TileSlot[]>(kTileCount)) {}

Texture::~Texture() = default;

int Texture::tileNumber(float u, float v) {
    const float uTile = std::floor(u);
    const float vTile = std::floor(v);
    if (!(std::fabs(uTile) < kMaxTileCoordinate && std::fabs(vTile) < kMaxTileCoordinate)) {
        return -1;
    }
    return int(uTile) - int(vTile * -10.0f) + 1001;
}

Image::ConstPtr Texture::image(float u, float v) const {
    const Image::ConstPtr* tile = loadedTile(u, v);
    return tile ? *tile : nullptr;
}

Image::Pixel Texture::lookup(float u, float v) const {
    // Sampled through the slot's own pointer: copying it would make every lookup of every
    // thread count references on one shared counter.
    const Image::ConstPtr* tile = loadedTile(u, v);
    return tile ? (*tile)->sampleNearest(u, v) : Image::Pixel(0.0f, 0.0f, 0.0f, 0.0f);
}

const Image::ConstPtr* Texture::loadedTile(float u, float v) const {
    const int tile = tileNumber(u, v);
    if (tile < 0 || tile >= kTileCount) {
        return nullptr;
    }
    const TileSlot& slot = m_tiles[tile];
    TileState state = slot.state.load(std::memory_order_acquire);
    if (state == TileState::Empty) {
        loadTile(tile);
        state = slot.state.load(std::memory_order_acquire);
    }
    return state == TileState::Loaded ? &slot.image : nullptr;
}

void Texture::loadTile(int tile) const {
    std::lock_guard<std::mutex> lock(m_loadMutex);
    TileSlot& slot = m_tiles[tile];
    if (slot.state.load(std::memory_order_relaxed) != TileState::Empty) {
        return;
    }
    const std::string fileName = tileFileName(tile);
    Image::ConstPtr loaded = m_cache ? m_cache->get(fileName) : std::make_shared<Image>(fileName);
    if (loaded && loaded->loaded()) {
        slot.image = std::move(loaded);
        slot.state.store(TileState::Loaded, std::memory_order_release);
    } else {
        logError((boost::format("Ivalid texture request %1% ...") % fileName).str());
        slot.state.store(TileState::Failed, std::memory_order_release);
    }
}

std::string Texture::tileFileName(int tile) const {
    return boost::algorithm::replace_all_copy(m_fileName, kUdimToken, std::to_string(tile));
}

}  // namespace HX
