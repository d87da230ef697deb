#pragma once

#include "GenPtcRequest.h"

class LogRecorder;

/// One exporter run as a person or a pipeline sees it: the run itself (with its preview),
/// a progress line while it evaluates when standard error is an interactive terminal and the
/// run is not quiet, and the run report when one was asked for. `log` has recorded the run's
/// lines since the process started. Returns the exit status; failing to write the report turns
/// a success into GraphReportedErrors, since the cloud was written but an error reported.
GenPtcStatus runGenPtcSession(const GenPtcRequest& request, LogRecorder& log);
