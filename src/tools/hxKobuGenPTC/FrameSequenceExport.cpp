/*
 * Runs the export once per frame of a range, logs each frame's outcome and a summary, and returns
 * the worst status. Frames are exported in index order, each at its frame number as time and to
 * the path the name template gives it. Only the last frame asks for the preview. `severity` ranks
 * the statuses so that every failure other than GraphReportedErrors outranks it.
 */
#include "FrameSequenceExport.h"

#include <cstdint>
#include <string>

#include "GroomExporter.h"
#include "geo/Log.h"

namespace {

// How bad a frame's status is: a frame without a cloud is worse than a cloud written with
// errors, which the status numbers alone do not say.
int severity(GenPtcStatus status) {
    switch (status) {
        case Success:
            return 0;
        case GraphReportedErrors:
            return 1;
        case InputOrOutputFailed:
            return 2;
        // Statuses not listed rank 3, above InputOrOutputFailed.
        default:
            return 3;
    }
}

void reportFrame(int frame, const std::string& path, GenPtcStatus status) {
    const std::string subject = "Frame " + std::to_string(frame) + ": ";
    if (status == Success) {
        HX::logInfo(subject + "wrote " + path + ".");
    } else if (status == GraphReportedErrors) {
        HX::logError(subject + "wrote " + path + ", but errors were reported (status 4).");
    } else {
        HX::logError(subject + "no cloud was written to " + path + " (status " +
                     std::to_string(status) + ").");
    }
}

}  // namespace

GenPtcStatus exportFrames(const GroomExporter& groom, const FrameRange& frames,
                          const HX::FrameNameTemplate& outputName, GenPtcRunRecord* record) {
    GenPtcStatus worst = Success;
    std::int64_t withErrors = 0;
    std::int64_t failed = 0;
    for (std::int64_t index = 0; index < frames.count(); ++index) {
        const int frame = frames.frame(index);
        const std::string path = outputName.format(frame);
        // The preview shows the last frame; drawing the others would only be thrown away.
        const bool last = index + 1 == frames.count();
        const GenPtcStatus status = groom.exportAt(static_cast<float>(frame), path, record, last);
        reportFrame(frame, path, status);
        withErrors += status == GraphReportedErrors ? 1 : 0;
        // Every status other than Success and GraphReportedErrors counts as a frame not written.
        failed += status != Success && status != GraphReportedErrors ? 1 : 0;
        // Only a strictly worse status replaces the current one. For example, frames giving
        // Success, then InputOrOutputFailed, then GraphReportedErrors end with
        // InputOrOutputFailed.
        worst = severity(status) > severity(worst) ? status : worst;
    }
    // The clean count is what is left after the other two: 10 frames with 2 written with errors
    // and 1 failed report 7 written cleanly.
    HX::logInfo("Frames " + std::to_string(frames.first()) + " to " +
                std::to_string(frames.last()) + " by " + std::to_string(frames.step()) + ": " +
                std::to_string(frames.count() - withErrors - failed) + " written cleanly, " +
                std::to_string(withErrors) + " written with errors, " + std::to_string(failed) +
                " not written; exit status " + std::to_string(worst) + ".");
    return worst;
}
