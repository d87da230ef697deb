#include "GenPtcRun.h"

#include <memory>

#include <tbb/global_control.h>

#include "FrameSequenceExport.h"
#include "GroomExporter.h"

namespace {

std::unique_ptr<tbb::global_control> limitThreads(int threads) {
    if (threads <= 0) {
        return nullptr;
    }
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(threads));
}

}  // namespace

GenPtcStatus runGenPtc(const GenPtcRequest& request) {
    const auto threadLimit = limitThreads(request.threads);
    GroomExporter groom(request);
    if (!groom.load()) {
        return InputOrOutputFailed;
    }
    if (request.frames) {
        return exportFrames(groom, *request.frames, *request.frameOutputName);
    }
    return groom.exportAt(request.time, request.outputPath);
}
