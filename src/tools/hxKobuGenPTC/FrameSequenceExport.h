#pragma once

#include "FrameRange.h"
#include "GenPtcRequest.h"
#include "GenPtcRunRecord.h"
#include "geo/FrameNameTemplate.h"

class GroomExporter;

/// Exports `groom` once per frame of `frames`, at the frame's number as time, each frame to
/// the cloud that `outputName` names for it. Every frame is attempted whatever happened to the
/// ones before; each frame's outcome and a summary are logged. Returns the worst frame's
/// status: a frame without a cloud is worse than a cloud written with errors. When given,
/// `record` receives what the last frame's export did.
GenPtcStatus exportFrames(const GroomExporter& groom, const FrameRange& frames,
                          const HX::FrameNameTemplate& outputName,
                          GenPtcRunRecord* record = nullptr);
