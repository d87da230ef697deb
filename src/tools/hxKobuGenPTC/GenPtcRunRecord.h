#pragma once

#include <memory>
#include <string>

#include "PointCloudExport.h"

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
    /// Wall time of drawing the preview; 0 without one.
    double previewSeconds = 0.0;
    PointCloudExportOutcome outcome;
    /// The cloud written (the last one, over frames).
    std::string outputPath;
};
