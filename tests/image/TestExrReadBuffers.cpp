#include "image/ExrReadBuffers.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <ImfChannelList.h>
#include <ImfTileDescription.h>

namespace {

struct BufferCase {
    const char* what;
    Imath::Box2i dataWindow;
    Imf::Compression compression;
    std::vector<Imf::PixelType> channels;
    /// The tile size, or 0 for lines.
    unsigned tileSize;
    std::uint64_t bytes;
};

// The library buffers a block of whole lines (or a whole tile) in every channel, and the pixels
// are read into a buffer of the whole data window of 8-byte pixels.
TEST(ExrReadBuffers, CoversTheLargestOfALineBlockATileAndTheWholeWindow) {
    const Imath::Box2i wide({0, 0}, {999, 1});
    const Imath::Box2i square({0, 0}, {9, 9});
    const Imath::Box2i everything({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX});
    const std::vector<Imf::PixelType> rgbaHalf(4, Imf::HALF);
    const BufferCase cases[] = {
        // 1000 pixels x 16 lines x 8 bytes, over 1000 x 2 x 8 for the window.
        {"a wide window of zipped blocks", wide, Imf::ZIP_COMPRESSION, rgbaHalf, 0, 128000},
        {"blocks of 256 lines", wide, Imf::DWAB_COMPRESSION, rgbaHalf, 0, 2048000},
        // One 4-byte channel: the window's buffer of 8-byte pixels is the largest.
        {"single lines", square, Imf::NO_COMPRESSION, {Imf::FLOAT}, 0, 800},
        // 64 x 64 x 8 bytes, over 10 pixels x 64 lines x 8 bytes.
        {"a tile larger than the window",
         square,
         Imf::NO_COMPRESSION,
         {Imf::FLOAT, Imf::UINT},
         64,
         32768},
        {"a window of 2^64 pixels", everything, Imf::NO_COMPRESSION, rgbaHalf, 0,
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.what);
        Imf::Header header(c.dataWindow, c.dataWindow, 1, {0, 0}, 1, Imf::INCREASING_Y,
                           c.compression);
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            header.channels().insert(std::string(1, char('A' + i)), Imf::Channel(c.channels[i]));
        }
        if (c.tileSize != 0) {
            header.setTileDescription(Imf::TileDescription(c.tileSize, c.tileSize));
        }
        EXPECT_EQ(HX::exrReadBufferBytes(header), c.bytes);
    }
}

}  // namespace
