#pragma once

#include <optional>
#include <ostream>

#include "GenPtcRequest.h"

/// Reads the exporter's command line into a request.
///
/// Returns the request when the run should go on. Otherwise sets `status`: HelpShown after
/// writing the usage listing to `out`, Success after writing the version to `out`, or
/// CommandLineRejected after logging why (a wrong
/// argument count, a value that does not convert, an unknown, repeated or ambiguous option,
/// an input that is not an existing regular file, a preview setting it cannot draw). With
/// --quiet, it makes the process-wide log quiet before anything is logged.
std::optional<GenPtcRequest> parseGenPtcCommandLine(int argc, const char* const argv[],
                                                    std::ostream& out, GenPtcStatus& status);
