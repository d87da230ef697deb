#pragma once

#include <cstdint>

#include <ImfHeader.h>

namespace HX {

/// The most bytes the library may allocate at once to open and read the part whose header is
/// `header`: its buffers hold a block of whole lines of the data window (up to 256, as the
/// compression works) or a whole tile, in every channel, and the pixels are read into a buffer
/// of the whole data window. The sizes come from the file, so they are checked against the
/// memory budget before the library opens it. Saturates rather than wraps.
std::uint64_t exrReadBufferBytes(const Imf::Header& header);

}  // namespace HX
