#pragma once

#include "tools/hxKobuFur/FurRequest.h"
#include "tools/hxKobuFur/FurStatus.h"

namespace HX {

/// Writes the fur file `request.outputPath`: the graph XML file as the node graph, one Mesh
/// object per mesh input and one Strands object per guides input (in command-line order),
/// and the graph variables object "kobu_variables_internal" whose sampled Float attributes
/// "F" and "time" equal the time at every frame of the range.
///
/// Returns FurStatus::BadInputOutput after logging an error naming the file when an input
/// cannot be read or is invalid, or the fur file cannot be written (nothing is left at the
/// output path then).
FurStatus buildFurFile(const BuildRequest& request);

}  // namespace HX
