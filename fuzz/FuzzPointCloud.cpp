// PLY point clouds read by `hxKobuFur cloud`: any bytes must open into a cloud whose every
// point lies inside the file, or be refused with a message; a cloud that opens is measured and
// drawn, whatever its values (NaN, infinities, negative or huge radii).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "QuietLog.h"
#include "preview/CloudStatistics.h"
#include "preview/PreviewRenderer.h"
#include "ptc/PlyPointCloudReader.h"

namespace {

bool finite(const Imath::V3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kobu_fuzz::MemoryFile file(data, size);
    if (!file.isOpen()) {
        return 0;
    }
    const ptc::PlyPointCloudReader cloud(file.path());
    if (!cloud.isOpen()) {
        return 0;
    }
    const preview::CloudStatistics statistics = preview::CloudStatistics::measure(cloud);
    // What the summary prints must describe the cloud: the usable points are counted within
    // it, and bounds are finite whenever there are any.
    if (statistics.points != cloud.pointCount() || statistics.unusablePoints > statistics.points ||
        (!statistics.bounds.isEmpty() &&
         !(finite(statistics.bounds.min) && finite(statistics.bounds.max)))) {
        __builtin_trap();
    }
    preview::PreviewView view;
    view.width = preview::PreviewView::kSmallestSide;
    view.height = preview::PreviewView::kSmallestSide;
    const preview::PreviewImage image =
        preview::PreviewRenderer(view).render(cloud, statistics, "");
    if (image.width() != view.width || image.height() != view.height) {
        __builtin_trap();
    }
    return 0;
}
