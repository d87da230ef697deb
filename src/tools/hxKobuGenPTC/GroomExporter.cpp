/*
 * Reads the fur file once into a GeoContainer and, for each export, copies it into a fresh graph,
 * evaluates that through the context, drops unused attributes and writes the cloud with
 * exportPointCloud, optionally drawing a preview. Errors are found by comparing the process-wide
 * log's error count before and after a step, so an error logged by any part of the work counts.
 * load() must succeed first; otherwise exportAt returns InputOrOutputFailed.
 */
#include "GroomExporter.h"

#include <chrono>
#include <cstdint>
#include <sstream>

#include "FibrePreview.h"
#include "PointCloudExport.h"
#include "cache/CacheReader.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "geo/Log.h"
#include "nodes/hxKobuNodeFactory.h"
#include "preview/CloudPreview.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportWritten(const std::string& outputPath, const PointCloudExportOutcome& outcome,
                   double seconds) {
    std::ostringstream line;
    line << "Wrote " << outcome.pointsWritten << " points of " << outcome.fibresWritten
         << " fibres to " << outputPath << " in " << seconds << " seconds.";
    HX::logInfo(line.str());
}

}  // namespace

// An empty context is replaced by a plain one, so m_context is never null.
GroomExporter::GroomExporter(const GenPtcRequest& request,
                             std::shared_ptr<hxKobuApplicationContext> context)
    : m_request(request),
      m_context(context ? std::move(context) : std::make_shared<hxKobuApplicationContext>()) {}

GroomExporter::~GroomExporter() = default;

bool GroomExporter::load() {
    // Counting errors around the read catches those logged by a read that still succeeds; they
    // then mark every later frame GraphReportedErrors.
    const std::uint64_t errorsBefore = HX::Log::global().errorCount();
    auto furFile = std::make_shared<HX::GeoContainer>();
    if (!HX::readCacheFile(m_request.inputPath, furFile)) {
        HX::logError("Nothing was exported: the fur file " + m_request.inputPath +
                     " could not be read.");
        return false;
    }
    // Set only after a successful read, so a failed load leaves exportAt refusing every frame.
    m_furFile = std::move(furFile);
    m_readReportedErrors = HX::Log::global().errorCount() > errorsBefore;
    m_context->setDensityMultiplier(m_request.densityMultiplier);
    return true;
}

GenPtcStatus GroomExporter::exportAt(float time, const std::string& outputPath,
                                     GenPtcRunRecord* record, bool drawsPreview) const {
    if (!m_furFile) {
        return InputOrOutputFailed;
    }
    const auto start = std::chrono::steady_clock::now();
    // Whatever reports an error from here on (a node, the strand system, a mesh, the export)
    // turns this frame's written cloud into a failed one: the log counts them all.
    const std::uint64_t errorsBefore = HX::Log::global().errorCount();
    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    // The graph gets its own copy, leaving m_furFile unevaluated for the next frame.
    m_furFile->copyTo(graph);
    m_context->attach(graph);
    const auto evaluationStart = std::chrono::steady_clock::now();
    hxKobuData::Ptr result = m_context->evaluate(graph, time, false);
    const double evaluationSeconds = secondsSince(evaluationStart);
    // Drops every attribute the export does not read before writing starts, so the export runs
    // with less memory held.
    releaseUnexportedAttributes(*result);

    // A copy of the request carrying this frame's time and output path, since exportPointCloud and
    // FibrePreview read both from the request.
    GenPtcRequest frame = m_request;
    frame.time = time;
    frame.outputPath = outputPath;
    const auto exportStart = std::chrono::steady_clock::now();
    // Draws only when the caller asks, a record exists to receive the picture, and the request
    // names a preview file.
    const bool previewed = drawsPreview && record && !m_request.previewPath.empty();
    FibrePreview fibrePreview(frame);
    const PointCloudExportOutcome outcome =
        exportPointCloud(*result, frame, previewed ? &fibrePreview : nullptr);
    if (record) {
        // Preview work done during the export is subtracted; 5.0 seconds overall with 1.2 seconds
        // of preview records 3.8 seconds of writing.
        record->exportSeconds = secondsSince(exportStart) - outcome.previewSeconds;
        // Filled before the failure check, so the report of a failed frame still has its graph and
        // counts.
        record->graph = graph;
        record->evaluationSeconds = evaluationSeconds;
        record->outcome = outcome;
        record->outputPath = outputPath;
    }
    // An unopened or unfinished cloud, or any failed point, is a failure: the preview is not
    // finished and no line about written points is logged.
    if (!outcome.created || !outcome.finished || outcome.pointsFailed > 0) {
        return InputOrOutputFailed;
    }
    if (previewed) {
        const auto finishStart = std::chrono::steady_clock::now();
        record->previewImage =
            fibrePreview.finish(preview::previewCaption(outcome.pointsWritten, evaluationSeconds));
        record->previewSeconds = outcome.previewSeconds + secondsSince(finishStart);
    }
    reportWritten(outputPath, outcome, secondsSince(start));
    const bool errorsReported =
        m_readReportedErrors || HX::Log::global().errorCount() > errorsBefore;
    return errorsReported ? GraphReportedErrors : Success;
}
