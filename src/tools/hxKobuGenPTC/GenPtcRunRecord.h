#pragma once

#include <memory>
#include <optional>
#include <string>

#include "PointCloudExport.h"
#include "preview/PreviewImage.h"

class hxKobuGraph;

/// What one run of the exporter did, for the run report and the preview caption.
struct GenPtcRunRecord {
    /// The graph that was read and evaluated (its nodes hold their statistics); empty when
    /// the fur file could not be read.
    std::shared_ptr<hxKobuGraph> graph;
    /// Wall time of the groom's evaluation, scene preparation included.
    double evaluationSeconds = 0.0;
    /// Wall time of writing the cloud.
    double exportSeconds = 0.0;
    /// Wall time of drawing the preview and writing its picture; 0 without one.
    double previewSeconds = 0.0;
    /// The preview of the cloud written (the last one, over frames), when one was asked for.
    std::optional<preview::PreviewImage> previewImage;
    PointCloudExportOutcome outcome;
    /// The cloud written (the last one, over frames).
    std::string outputPath;
};
