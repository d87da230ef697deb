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

}  // namespace

GenPtcStatus runGenPtc(const GenPtcRequest& request) {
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

    auto context = std::make_shared<hxKobuApplicationContext>();
    context->setDensityMultiplier(request.densityMultiplier);
    context->attach(graph);
    hxKobuData::Ptr result = context->evaluate(graph, request.time, false);

    const PointCloudExportOutcome outcome = exportPointCloud(*result, request);
    if (!outcome.created || !outcome.finished || outcome.pointsFailed > 0) {
        return InputOrOutputFailed;
    }
    reportWritten(request, outcome,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return HX::Log::global().errorCount() > errorsBefore ? GraphReportedErrors : Success;
}
