#pragma once

#include "ptc/PtcApi.h"

namespace ptc {

class PlyPointCloudWriter;

/// The built-in writer behind `cloud`, or null when the cloud belongs to a loaded library.
/// Lets the exporter hand the built-in writer whole runs of points at once while a library
/// still gets them one call per point. The writer stays owned by the handle.
PlyPointCloudWriter* builtInWriter(PtcPointCloud cloud);

}  // namespace ptc
