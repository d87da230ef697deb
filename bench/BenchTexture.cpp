// Texture lookups once their tiles are loaded: the path every textured parameter takes per
// fibre or vertex, which must stay free of locks.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <lodepng.h>

#include "image/ImageCache.h"
#include "image/Texture.h"

namespace {

constexpr unsigned kTileSize = 512;
constexpr int kTilesAcross = 4;

/// Four 512 x 512 PNG tiles (1001 to 1004) in a scratch directory that lives as long as the
/// process.
class TileFiles {
public:
    TileFiles()
        : m_directory(boost::filesystem::temp_directory_path() /
                      boost::filesystem::unique_path("kobu-bench-texture-%%%%-%%%%")) {
        boost::filesystem::create_directories(m_directory);
        std::vector<unsigned char> pixels(std::size_t(kTileSize) * kTileSize * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        }
        for (int tile = 1001; tile < 1001 + kTilesAcross; ++tile) {
            const auto file = m_directory / ("tile." + std::to_string(tile) + ".png");
            lodepng::encode(file.string(), pixels, kTileSize, kTileSize);
        }
    }
    ~TileFiles() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_directory, ignored);
    }

    /// The texture file name template.
    std::string fileName() const { return (m_directory / "tile.<UDIM>.png").string(); }

private:
    boost::filesystem::path m_directory;
};

/// (u, v) pairs spread over the four tiles, fixed so that every run samples the same pixels.
std::vector<float> coordinates() {
    std::vector<float> uv(2 * 4096);
    std::uint32_t state = 12345;
    for (float& value : uv) {
        state = state * 1664525u + 1013904223u;
        value = float(state >> 8) / float(1u << 24);
    }
    for (std::size_t i = 0; i < uv.size(); i += 2) {
        uv[i] *= kTilesAcross;
    }
    return uv;
}

void BM_TextureLookupOnLoadedTiles(benchmark::State& state) {
    static const TileFiles files;
    static const HX::Texture::Ptr texture =
        std::make_shared<HX::Texture>(files.fileName(), HX::ImageCache::global());
    const std::vector<float> uv = coordinates();
    for (std::size_t i = 0; i < uv.size(); i += 2) {
        texture->lookup(uv[i], uv[i + 1]);  // load every tile before timing
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < uv.size(); i += 2) {
            benchmark::DoNotOptimize(texture->lookup(uv[i], uv[i + 1]));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(uv.size() / 2));
}
BENCHMARK(BM_TextureLookupOnLoadedTiles)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
