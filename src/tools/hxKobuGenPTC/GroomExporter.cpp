#include "GroomExporter.h"

#include <chrono>
#include <sstream>

#include "PointCloudExport.h"
#include "cache/CacheReader.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "geo/Log.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

void reportWritten(const std::string& outputPath, const PointCloudExportOutcome& outcome,
                   double seconds) {
    std::ostringstream line;
    line << "Wrote " << outcome.pointsWritten << " points of " << outcome.fibresWritten
         << " fibres to " << outputPath << " in " << seconds << " seconds.";
    HX::logInfo(line.str());
}

}  // namespace

GroomExporter::GroomExporter(const GenPtcRequest& request) : m_request(request) {}

GroomExporter::~GroomExporter() = default;

bool GroomExporter::load() {
    m_graph = std::make_shared<hxKobuGraph>(createKobuNode);
    if (!HX::readCacheFile(m_request.inputPath, m_graph)) {
        HX::logError("Nothing was exported: the fur file " + m_request.inputPath +
                     " could not be read.");
        m_graph.reset();
        return false;
    }
    m_context = std::make_shared<hxKobuApplicationContext>();
    m_context->setDensityMultiplier(m_request.densityMultiplier);
    m_context->attach(m_graph);
    return true;
}

GenPtcStatus GroomExporter::exportAt(float time, const std::string& outputPath) const {
    if (!m_graph) {
        return InputOrOutputFailed;
    }
    const auto start = std::chrono::steady_clock::now();
    hxKobuData::Ptr result = m_context->evaluate(m_graph, time, false);

    GenPtcRequest frame = m_request;
    frame.time = time;
    frame.outputPath = outputPath;
    const PointCloudExportOutcome outcome = exportPointCloud(*result, frame);
    if (!outcome.created || !outcome.finished || outcome.pointsFailed > 0) {
        return InputOrOutputFailed;
    }
    reportWritten(outputPath, outcome,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return m_graph->hasErrors() || outcome.objectsSkipped > 0 ? GraphReportedErrors : Success;
}
