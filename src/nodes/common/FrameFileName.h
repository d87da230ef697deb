#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kobu {

/// The file name that `pattern`, a frame-name template such as "shot.%04d.fur", gives at the
/// current frame.
///
/// `frame` is called only when the pattern holds a conversion, so a fixed name still works in
/// a graph without frame variables; it gives nothing when the frame value could not be
/// evaluated (the node has reported that). Returns nothing when the pattern is refused, the
/// frame value is not a usable frame number or the name would be too long to open, with
/// `problem` saying why; `problem` stays empty when `frame` itself failed.
std::optional<std::string> frameFileName(const std::string& pattern,
                                         const std::function<std::optional<float>()>& frame,
                                         std::string& problem);

}  // namespace kobu
