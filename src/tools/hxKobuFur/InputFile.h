#pragma once

#include <optional>
#include <string>

namespace HX {

/// The whole content of the input file at `path`, described to the user as `what` ("graph
/// XML file", "OBJ file"). Only regular files are read, and only as many bytes as they held
/// when opened: a fifo or a device such as /dev/zero would otherwise be read without end.
/// Returns nothing after logging an error naming the file when it is missing, not a regular
/// file, larger than the memory available, or unreadable.
std::optional<std::string> readInputFile(const std::string& path, const std::string& what);

}  // namespace HX
