#pragma once

#include <cstdint>

#include "GenPtcRequest.h"

class FibrePreview;
#include "geo/GeoContainer.h"

/// What an export did.
struct PointCloudExportOutcome {
    bool created = false;
    /// The cloud was completed at the output path.
    bool finished = false;
    std::uint64_t pointsWritten = 0;
    std::uint64_t pointsFailed = 0;
    /// Points left out because a coordinate was not finite or the radius negative or not finite.
    std::uint64_t pointsUnrenderable = 0;
    std::uint64_t fibresWritten = 0;
    /// Fibres objects left out because their attributes could not describe their fibres.
    int objectsSkipped = 0;
    /// Wall time the preview added to the export: framing it before the first point, and
    /// waiting for its painting after the last.
    double previewSeconds = 0.0;
};

/// Writes every vertex of every Fibres object of `result`, in container order, fibre by
/// fibre and root to tip, as one point of the cloud at `request.outputPath`: position "P",
/// the fibre's normal "N", and a radius that is the constant `request.radius` when given,
/// else `request.multiplier` times the vertex's "width" (kept running across objects that
/// have none), and, when asked, an "_area" channel equal to the radius. When `preview` is
/// given, the exported objects are also painted into it, while the cloud is written.
PointCloudExportOutcome exportPointCloud(HX::GeoContainer& result, const GenPtcRequest& request,
                                         FibrePreview* preview = nullptr);

/// Removes from the Fibres objects of `result` every attribute `exportPointCloud` does not
/// read. Once the graph is evaluated nothing else reads them, and the export's buffers then
/// reuse their memory instead of raising the run's peak above the evaluation's.
void releaseUnexportedAttributes(HX::GeoContainer& result);
