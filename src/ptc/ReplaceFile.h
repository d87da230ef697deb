#pragma once

#include <cstddef>
#include <string>

namespace ptc {

/// Writes `size` bytes to a new file beside `path` and renames it over `path`, so `path`
/// never holds a partial file, whatever happens. Returns why it failed (and removes the new
/// file), or "" on success.
std::string replaceFile(const std::string& path, const void* data, std::size_t size);

}  // namespace ptc
