/*
 * Maps six standard fibre attributes to renderer names: "P" and "length" keep their names, "id"
 * and the surface attributes are renamed.
 */
#include "nodes/common/FibreExportNames.h"

#include "geo/ObjectType.h"

namespace kobu {

void recordFibreExportNames(hxKobuData& data) {
    data.setExportName(HX::Fibres, "P", "P");
    data.setExportName(HX::Fibres, "id", "fur_id");
    data.setExportName(HX::Fibres, "N", "surf_n");
    data.setExportName(HX::Fibres, "s", "surf_s");
    data.setExportName(HX::Fibres, "t", "surf_t");
    data.setExportName(HX::Fibres, "length", "length");
}

}  // namespace kobu
