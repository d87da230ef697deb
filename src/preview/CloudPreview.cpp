/*
 * Turns a PLY point cloud into a captioned PNG preview. The path overload opens the cloud,
 * measures it once with CloudStatistics, builds the caption from the measured point count and the
 * optional time, then hands everything to the overload that renders with PreviewRenderer and
 * writes the file. Failures come back as the error text, success as "".
 */
#include "preview/CloudPreview.h"

#include <cstdio>

#include "preview/CloudStatistics.h"
#include "preview/PreviewRenderer.h"
#include "ptc/PlyPointCloudReader.h"

namespace preview {

std::string previewCaption(std::uint64_t points, std::optional<double> evaluationSeconds) {
    std::string digits = std::to_string(points);
    // Commas go in from the right, every three digits; working leftwards keeps the earlier
    // positions valid. For "1234567", at = 4 gives "1234,567", then at = 1 gives "1,234,567";
    // "123" starts at 0 and gets none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    std::string caption = digits + (points == 1 ? " point" : " points");
    if (evaluationSeconds) {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "  %.2f s", *evaluationSeconds);
        caption += seconds;
    }
    return caption;
}

std::string writeCloudPreview(const ptc::PlyPointCloudReader& cloud,
                              const CloudStatistics& statistics, const PreviewView& view,
                              const std::string& caption, const std::string& pngPath) {
    const PreviewImage image = PreviewRenderer(view).render(cloud, statistics, caption);
    return image.writePng(pngPath);
}

std::string writeCloudPreview(const std::string& cloudPath, const PreviewView& view,
                              std::optional<double> evaluationSeconds, const std::string& pngPath) {
    const ptc::PlyPointCloudReader cloud(cloudPath);
    // An unopened cloud is reported before anything is measured or drawn.
    if (!cloud.isOpen()) {
        return cloud.error();
    }
    const CloudStatistics statistics = CloudStatistics::measure(cloud);
    return writeCloudPreview(cloud, statistics, view,
                             previewCaption(statistics.points, evaluationSeconds), pngPath);
}

}  // namespace preview
