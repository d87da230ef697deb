#pragma once

#include <cstddef>
#include <string>

namespace HX::internal {

/// Checks a filter pipeline message before the library decodes it: the library copies each
/// filter's name up to its end byte wherever that lies, and reads the parameters each filter
/// declares, without looking at where the message ends. Every name must end within its
/// declared length and every field lie inside the `size` bytes at `data`. Returns an empty
/// text when the message is sound, else what is wrong.
std::string checkFilterPipeline(const unsigned char* data, std::size_t size);

}  // namespace HX::internal
