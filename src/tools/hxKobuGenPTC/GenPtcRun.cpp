/*
 * Runs one export: caps TBB's parallelism for the run, reads the fur file through GroomExporter,
 * exports either a frame sequence or a single time, then writes the preview picture. An input or
 * output failure is returned at once; a preview that cannot be written turns Success into
 * GraphReportedErrors.
 */
#include "GenPtcRun.h"

#include <chrono>
#include <memory>

#include <tbb/global_control.h>

#include "FrameSequenceExport.h"
#include "GroomExporter.h"
#include "engine/hxKobuApplicationContext.h"
#include "geo/Log.h"

namespace {

// The limit holds only while the returned object lives, so runGenPtc keeps it in threadLimit for
// the whole run; zero or a negative count leaves TBB's default.
std::unique_ptr<tbb::global_control> limitThreads(int threads) {
    if (threads <= 0) {
        return nullptr;
    }
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(threads));
}

// Writes the picture of the cloud drawn by the export (the last one, over frames) when a
// preview was asked for; false after logging why it could not.
bool writePreview(const GenPtcRequest& request, GenPtcRunRecord& record) {
    // No preview asked for, or none drawn by the export, counts as success here.
    if (request.previewPath.empty() || !record.previewImage) {
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string problem = record.previewImage->writePng(request.previewPath);
    record.previewSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    // A plain context shows no progress, and the record is dropped once the run ends.
    return runGenPtc(request, std::make_shared<hxKobuApplicationContext>(), record);
}

GenPtcStatus runGenPtc(const GenPtcRequest& request,
                       const std::shared_ptr<hxKobuApplicationContext>& context,
                       GenPtcRunRecord& record) {
    const auto threadLimit = limitThreads(request.threads);
    GroomExporter groom(request, context);
    if (!groom.load()) {
        return InputOrOutputFailed;
    }
    const GenPtcStatus status =
        request.frames ? exportFrames(groom, *request.frames, *request.frameOutputName, &record)
                       : groom.exportAt(request.time, request.outputPath, &record, true);
    // Only InputOrOutputFailed skips the preview; a cloud written with errors still gets its
    // picture.
    if (status == InputOrOutputFailed) {
        return status;
    }
    const bool previewed = writePreview(request, record);
    return previewed ? status : GraphReportedErrors;
}
