#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "preview/PreviewView.h"

namespace ptc {
class PlyPointCloudReader;
}

namespace preview {

struct CloudStatistics;

/// The caption of a preview: the point count with thousands separators ("1,234,567 points"),
/// followed by the evaluation time when one is given ("  2.31 s").
std::string previewCaption(std::uint64_t points, std::optional<double> evaluationSeconds);

/// Renders `cloud` (measured as `statistics`) with `view` and writes the picture as a PNG file
/// at `pngPath`. Returns why that failed, or "" on success.
std::string writeCloudPreview(const ptc::PlyPointCloudReader& cloud,
                              const CloudStatistics& statistics, const PreviewView& view,
                              const std::string& caption, const std::string& pngPath);

/// Opens the PLY cloud at `cloudPath`, measures it and writes its preview; the caption shows
/// the point count and, when given, the evaluation time. Returns why that failed, or "".
std::string writeCloudPreview(const std::string& cloudPath, const PreviewView& view,
                              std::optional<double> evaluationSeconds, const std::string& pngPath);

}  // namespace preview
