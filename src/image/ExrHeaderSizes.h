#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace HX {

/// Walks the attribute lists of an OpenEXR file's headers (each attribute a name, a type name,
/// a 32-bit size and that many bytes of value; a list ends with an empty name, and a multi-part
/// file holds several lists ended by an empty one) and checks every declared size against the
/// bytes left in the file. The library allocates a declared size before it finds the file too
/// short, so a damaged header could claim gigabytes. The library reads most values by what
/// their type holds rather than by their declared size, so the walk steps over each value as
/// the library will, and refuses a value whose declared size disagrees with what its type
/// holds (a channel list running on past its size, a box of another size). `file` is at the
/// file's start and holds `fileSize` bytes. Returns an empty text when every size fits, else
/// what is wrong. Whatever else is damaged (no magic number, a name without its end) is left to
/// the library to report.
std::string checkExrHeaderSizes(std::istream& file, std::uint64_t fileSize);

}  // namespace HX
