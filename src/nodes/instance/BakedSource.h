#pragma once

#include <string>

#include "geo/GeoObject.h"

namespace kobu::instance {

/// A copy of `source` at time `time` that is ready to be copied onto elements: fibres and
/// particles have their pose baked in ("P" posed and "N" turned, after which they drop
/// "motion_offset" and "motion_rotation": the copies rest where they are), and particles without
/// "numVertices" get one vertex each. Empty, with `problem` set, when the fibres' vertices run
/// outside "P".
HX::GeoObject::Ptr bakedSource(const HX::GeoObject& source, float time, std::string& problem);

}  // namespace kobu::instance
