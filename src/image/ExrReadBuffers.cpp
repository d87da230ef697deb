#include "image/ExrReadBuffers.h"

#include <algorithm>
#include <limits>

#include <ImfChannelList.h>
#include <ImfRgba.h>
#include <ImfTileDescription.h>

namespace HX {

namespace {

/// `a` times `b`, or the largest value where that overflows.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max()
                                                  : product;
}

/// The lines the library compresses together, and so buffers at once.
std::uint64_t linesPerBlock(Imf::Compression compression) {
    switch (compression) {
        case Imf::NO_COMPRESSION:
        case Imf::RLE_COMPRESSION:
        case Imf::ZIPS_COMPRESSION:
            return 1;
        case Imf::ZIP_COMPRESSION:
        case Imf::PXR24_COMPRESSION:
            return 16;
        case Imf::PIZ_COMPRESSION:
        case Imf::B44_COMPRESSION:
        case Imf::B44A_COMPRESSION:
        case Imf::DWAA_COMPRESSION:
            return 32;
        default:
            return 256;
    }
}

/// The bytes one pixel takes in all channels of `header`.
std::uint64_t channelBytes(const Imf::Header& header) {
    std::uint64_t bytes = 0;
    for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel) {
        bytes += channel.channel().type == Imf::HALF ? 2 : 4;
    }
    return bytes;
}

}  // namespace

std::uint64_t exrReadBufferBytes(const Imf::Header& header) {
    const Imath::Box2i& window = header.dataWindow();
    // Widths and heights of a damaged window may be negative: the library refuses those itself.
    const std::uint64_t width =
        std::uint64_t(std::max<std::int64_t>(0, std::int64_t(window.max.x) - window.min.x + 1));
    const std::uint64_t height =
        std::uint64_t(std::max<std::int64_t>(0, std::int64_t(window.max.y) - window.min.y + 1));
    const std::uint64_t pixelBytes = channelBytes(header);
    std::uint64_t lines = linesPerBlock(header.compression());
    std::uint64_t tile = 0;
    if (header.hasTileDescription()) {
        const Imf::TileDescription& tiles = header.tileDescription();
        lines = std::max<std::uint64_t>(lines, tiles.ySize);
        tile = saturatingProduct(saturatingProduct(tiles.xSize, tiles.ySize), pixelBytes);
    }
    const std::uint64_t block = saturatingProduct(saturatingProduct(width, lines), pixelBytes);
    const std::uint64_t whole = saturatingProduct(
        saturatingProduct(width, height), std::max<std::uint64_t>(pixelBytes, sizeof(Imf::Rgba)));
    return std::max({block, tile, whole});
}

}  // namespace HX
