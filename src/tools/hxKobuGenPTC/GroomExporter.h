#pragma once

#include <memory>
#include <string>

#include "GenPtcRequest.h"

class hxKobuApplicationContext;
class hxKobuGraph;

/// The groom of one fur file, read once and then evaluated and exported at as many times as
/// asked, so that a run over many frames pays for reading the file only once.
class GroomExporter {
public:
    /// Takes the settings of `request` (density, radius, multiplier, area); its input path
    /// names the fur file that `load` reads.
    explicit GroomExporter(const GenPtcRequest& request);
    ~GroomExporter();

    /// Reads the fur file. False, after logging why, when it cannot be read.
    bool load();

    /// Evaluates the groom at `time` and writes its fibres as a point cloud to `outputPath`.
    /// Returns Success, InputOrOutputFailed when the cloud was not written completely, or
    /// GraphReportedErrors when it was written but errors were reported on the way.
    GenPtcStatus exportAt(float time, const std::string& outputPath) const;

private:
    GenPtcRequest m_request;
    std::shared_ptr<hxKobuGraph> m_graph;
    std::shared_ptr<hxKobuApplicationContext> m_context;
};
