#pragma once

#include "engine/hxKobuData.h"

namespace kobu {

/// Records in `data` the names under which renderers know the standard attributes of fibres
/// made by a node ("id" as "fur_id", "N" as "surf_n", ...).
void recordFibreExportNames(hxKobuData& data);

}  // namespace kobu
