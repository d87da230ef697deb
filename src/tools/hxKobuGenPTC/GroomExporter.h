#pragma once

#include <memory>
#include <string>

#include "GenPtcRequest.h"
#include "GenPtcRunRecord.h"

#include "geo/GeoContainer.h"

class hxKobuApplicationContext;

/// The groom of one fur file, read once and then evaluated and exported at as many times as
/// asked, so that a run over many frames pays for reading the file only once.
///
/// Each export evaluates a fresh graph made from an in-memory copy of the file's contents.
/// Nodes keep an error for the rest of their life and produce nothing afterwards, so reusing
/// one graph would turn every frame after a failing one into an empty cloud without any error;
/// a fresh graph reports each frame's errors as a run of that frame alone would.
class GroomExporter {
public:
    /// Takes the settings of `request` (density, radius, multiplier, area); its input path
    /// names the fur file that `load` reads. Evaluates through `context` (a host's context,
    /// which may show progress), or a plain one when empty.
    explicit GroomExporter(const GenPtcRequest& request,
                           std::shared_ptr<hxKobuApplicationContext> context = nullptr);
    ~GroomExporter();

    /// Reads the fur file. False, after logging why, when it cannot be read.
    bool load();

    /// Evaluates the groom at `time` and writes its fibres as a point cloud to `outputPath`.
    /// Returns Success, InputOrOutputFailed when the cloud was not written completely, or
    /// GraphReportedErrors when it was written but an error was logged while reading the
    /// file or during this export. When given, `record` receives what the export did, and,
    /// with `drawsPreview` when the request asks for a preview, the picture of the points.
    GenPtcStatus exportAt(float time, const std::string& outputPath,
                          GenPtcRunRecord* record = nullptr, bool drawsPreview = false) const;

private:
    GenPtcRequest m_request;
    /// The fur file's objects and graph as read, never evaluated.
    HX::GeoContainer::Ptr m_furFile;
    std::shared_ptr<hxKobuApplicationContext> m_context;
    /// Errors logged while reading the file (such as a newer format version) concern every
    /// frame made from it.
    bool m_readReportedErrors = false;
};
