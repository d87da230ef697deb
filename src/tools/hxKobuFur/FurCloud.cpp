/*
 * Prints a summary of a PLY point cloud: point count, unusable points, channels, bounds and radius
 * range. It can also write a PNG preview. The statistics are measured once and used for both the
 * printout and the preview. A cloud that cannot be opened, or a preview that cannot be written,
 * gives `BadInputOutput`.
 */
#include "tools/hxKobuFur/FurCloud.h"

#include "geo/Log.h"
#include "preview/CloudPreview.h"
#include "preview/CloudStatistics.h"
#include "ptc/PlyPointCloudReader.h"

namespace HX {

namespace {

// Prints a vector as "(x, y, z)" in the bounds line; it is visible only in this file.
std::ostream& operator<<(std::ostream& out, const Imath::V3f& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

void printStatistics(const ptc::PlyPointCloudReader& cloud,
                     const preview::CloudStatistics& statistics, std::ostream& out) {
    out << "points: " << statistics.points << "\n";
    if (statistics.unusablePoints > 0) {
        out << "  of which " << statistics.unusablePoints
            << " have a non-finite position or radius and are left out below\n";
    }
    out << "channels:";
    for (const std::string& name : cloud.propertyNames()) {
        out << " " << name;
    }
    out << "\n";
    // Empty bounds mean there is no usable point, so the radius line is skipped as well.
    if (statistics.bounds.isEmpty()) {
        out << "bounds: none (no usable point)\n";
        return;
    }
    out << "bounds: " << statistics.bounds.min << " to " << statistics.bounds.max << "\n";
    // `propertyIndex` is negative when the cloud has no "radius" channel, and then no radius range
    // is printed.
    if (cloud.propertyIndex("radius") >= 0) {
        out << "radius: " << statistics.smallestRadius << " to " << statistics.largestRadius
            << "\n";
    }
}

}  // namespace

FurStatus printCloudSummary(const CloudRequest& request, std::ostream& out) {
    const ptc::PlyPointCloudReader cloud(request.cloudPath);
    if (!cloud.isOpen()) {
        logError("hxKobuFur cloud: " + cloud.error());
        return FurStatus::BadInputOutput;
    }
    const preview::CloudStatistics statistics = preview::CloudStatistics::measure(cloud);
    out << request.cloudPath << "\n";
    printStatistics(cloud, statistics, out);
    if (request.previewPath.empty()) {
        return FurStatus::Ok;
    }
    // `writeCloudPreview` returns an empty string on success and a reason otherwise.
    const std::string problem = preview::writeCloudPreview(
        cloud, statistics, request.view, preview::previewCaption(statistics.points, std::nullopt),
        request.previewPath);
    if (!problem.empty()) {
        logError("hxKobuFur cloud: no preview was written: " + problem);
        return FurStatus::BadInputOutput;
    }
    // The preview path is printed only after the file has been written.
    out << "preview: " << request.previewPath << "\n";
    return FurStatus::Ok;
}

}  // namespace HX
