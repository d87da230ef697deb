#include "GenPtcRun.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>

#include <tbb/global_control.h>

#include "PointCloudExport.h"
#include "cache/CacheReader.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "geo/Log.h"
#include "nodes/hxKobuNodeFactory.h"
#include "preview/CloudPreview.h"

namespace {

std::unique_ptr<tbb::global_control> limitThreads(int threads) {
    if (threads <= 0) {
        return nullptr;
    }
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(threads));
}

void reportWritten(const GenPtcRequest& request, const PointCloudExportOutcome& outcome, double seconds) {
    std::ostringstream line;
    line << "Wrote " << outcome.pointsWritten << " points of " << outcome.fibresWritten << " fibres to "
         << request.outputPath << " in " << seconds << " seconds.";
    HX::logInfo(line.str());
}

// Draws the written cloud when a preview was asked for; false after logging why it could not.
bool writePreview(const GenPtcRequest& request, const GenPtcRunRecord& record) {
    if (request.previewPath.empty()) {
        return true;
    }
    const std::string problem = preview::writeCloudPreview(request.outputPath, request.previewView,
                                                           record.evaluationSeconds, request.previewPath);
    if (!problem.empty()) {
        HX::logError("No preview was written: " + problem);
        return false;
    }
    HX::logInfo("Wrote a preview of the points to " + request.previewPath + ".");
    return true;
}

}  // namespace

GenPtcStatus runGenPtc(const GenPtcRequest& request) {
    GenPtcRunRecord record;
    return runGenPtc(request, std::make_shared<hxKobuApplicationContext>(), record);
}

GenPtcStatus runGenPtc(const GenPtcRequest& request, const std::shared_ptr<hxKobuApplicationContext>& context,
                       GenPtcRunRecord& record) {
    const auto start = std::chrono::steady_clock::now();
    const auto threadLimit = limitThreads(request.threads);

    // Whatever reports an error from here on (the reader, a node, the strand system, a mesh,
    // the export) turns a written cloud into a failed run: the log counts them all.
    const std::uint64_t errorsBefore = HX::Log::global().errorCount();
    auto graph = std::make_shared<hxKobuGraph>(createKobuNode);
    if (!HX::readCacheFile(request.inputPath, graph)) {
        HX::logError("Nothing was exported: the fur file " + request.inputPath + " could not be read.");
        return InputOrOutputFailed;
    }

    record.graph = graph;
    context->setDensityMultiplier(request.densityMultiplier);
    context->attach(graph);
    const auto evaluationStart = std::chrono::steady_clock::now();
    hxKobuData::Ptr result = context->evaluate(graph, request.time, false);
    record.evaluationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - evaluationStart).count();

    record.outcome = exportPointCloud(*result, request);
    const PointCloudExportOutcome& outcome = record.outcome;
    if (!outcome.created || !outcome.finished || outcome.pointsFailed > 0) {
        return InputOrOutputFailed;
    }
    reportWritten(request, outcome,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A preview that cannot be written logs an error, which the count below sees.
    writePreview(request, record);
    return HX::Log::global().errorCount() > errorsBefore ? GraphReportedErrors : Success;
}
