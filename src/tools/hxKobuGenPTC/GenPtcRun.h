#pragma once

#include <memory>

#include "GenPtcRequest.h"
#include "GenPtcRunRecord.h"

class hxKobuApplicationContext;

/// Reads the fur file, evaluates its groom at the requested time and exports the fibres as a
/// point cloud. Returns the exit status: Success, InputOrOutputFailed when the fur file
/// cannot be read or the cloud not written completely, GraphReportedErrors when a cloud was
/// written but any error was logged on the way (reading, evaluation or export).
GenPtcStatus runGenPtc(const GenPtcRequest& request);

/// The same run, evaluated through `context` (a host's context, which may show progress),
/// recording what it did in `record`.
GenPtcStatus runGenPtc(const GenPtcRequest& request,
                       const std::shared_ptr<hxKobuApplicationContext>& context,
                       GenPtcRunRecord& record);
