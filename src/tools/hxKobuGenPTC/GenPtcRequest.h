#pragma once

#include <optional>
#include <string>

#include "FrameRange.h"
#include "geo/FrameNameTemplate.h"
#include "preview/PreviewView.h"

/// What the exporter was asked to do, as read from its command line.
struct GenPtcRequest {
    std::string inputPath;
    std::string outputPath;
    /// The evaluation time.
    float time = 1.0f;
    float densityMultiplier = 1.0f;
    /// The constant radius when `hasRadius`, else 1.0 until a width replaces it.
    float radius = 1.0f;
    /// Applied to widths, never to a constant radius.
    float multiplier = 1.0f;
    bool hasRadius = false;
    bool writeArea = false;
    /// Worker threads; 0 uses every core.
    int threads = 0;
    /// When set, one cloud per frame, named by `frameOutputName` (parsed from `outputPath`).
    std::optional<FrameRange> frames;
    std::optional<HX::FrameNameTemplate> frameOutputName;
    /// Where to write a picture of the exported points; empty for none.
    std::string previewPath;
    preview::PreviewView previewView;
    /// Where to write the machine-readable record of the run; empty for none.
    std::string reportPath;
    /// Print errors only: no information lines and no progress line.
    bool quiet = false;
};

/// The exporter's exit statuses.
enum GenPtcStatus : int {
    Success = 0,
    HelpShown = 1,
    CommandLineRejected = 2,
    InputOrOutputFailed = 3,
    GraphReportedErrors = 4,
};
