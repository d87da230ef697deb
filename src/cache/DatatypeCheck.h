#pragma once

#include <cstddef>
#include <string>

namespace HX::internal {

/// Checks an encoded datatype (the body of a datatype message, or the type an attribute
/// message holds) before the library decodes it. The library walks a type's member names,
/// nested types, dimensions and enumeration values without looking at where the message
/// ends, so a damaged type makes it read past the message. Every name must end, and every
/// field must lie, inside the `size` bytes at `data`. Returns an empty text when the type is
/// sound, or when it has a version or class the library refuses on its own; else what is
/// wrong, worded to follow "the type".
std::string checkDatatype(const unsigned char* data, std::size_t size);

}  // namespace HX::internal
