#pragma once

#include <ostream>
#include <string>

#include "tools/hxKobuFur/FurStatus.h"

namespace HX {

/// Prints to `out` what the fur file at `path` holds: its objects in container order (name,
/// type name, identifier; each attribute with its element type, temporal type, flags,
/// element counts and sample times), then the graph's nodes with their types and the nodes
/// connected to their inputs.
///
/// Returns FurStatus::BadInputOutput when the file cannot be read (the reader has logged why).
FurStatus printFurInfo(const std::string& path, std::ostream& out);

/// Prints the graph XML of the fur file at `path` to `out`.
///
/// Returns FurStatus::BadInputOutput when the file cannot be read (the reader has logged why).
FurStatus printFurGraph(const std::string& path, std::ostream& out);

}  // namespace HX
