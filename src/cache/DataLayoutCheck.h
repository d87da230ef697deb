#pragma once

#include <cstddef>
#include <string>

namespace HX::internal {

/// Checks a data layout message before the library decodes it: opening a chunked dataset
/// divides the dataset's extent by each chunk dimension the message declares, so a dimension
/// of 0 stops the process with a division by zero. The chunk dimensions must all lie inside
/// the `size` bytes at `data` and none be 0; `addressSize` is the file's size of addresses.
/// Returns an empty text when the message is sound, else what is wrong.
std::string checkDataLayout(const unsigned char* data, std::size_t size, std::size_t addressSize);

}  // namespace HX::internal
