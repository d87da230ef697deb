#pragma once

#include "tools/hxKobuFur/FurRequest.h"
#include "tools/hxKobuFur/FurStatus.h"

namespace HX {

/// Turns the hxKobuFur command line into `request`.
///
/// Returns FurStatus::Ok with the request filled in, or FurStatus::BadCommandLine after
/// logging what is wrong (unknown command or option, a value that does not convert, a name
/// used twice, a strand option naming no --guides object, a reversed frame range).
/// Nothing is read from disk here.
FurStatus parseFurCommandLine(int argc, const char* const argv[], FurRequest& request);

}  // namespace HX
