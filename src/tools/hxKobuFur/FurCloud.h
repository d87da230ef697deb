#pragma once

#include <ostream>

#include "tools/hxKobuFur/FurRequest.h"
#include "tools/hxKobuFur/FurStatus.h"

namespace HX {

/// Prints to `out` a summary of the PLY point cloud `request.cloudPath`: point count,
/// channels, bounds and radius range (points with a non-finite position or radius counted
/// apart), then writes its preview picture when one is asked for.
///
/// Returns FurStatus::BadInputOutput after logging why when the cloud cannot be read or the
/// picture not written.
FurStatus printCloudSummary(const CloudRequest& request, std::ostream& out);

}  // namespace HX
