#pragma once

#include <memory>
#include <string>

#include "geo/GeoObject.h"

namespace HX {
class GeoTriMeshFn;
}

/// A scene mesh prepared for the nodes: its triangle-mesh function set, its name and the
/// mesh object the function set works on (the subdivided one when the mesh was refined).
struct hxKobuObject {
    std::shared_ptr<HX::GeoTriMeshFn> surface;
    std::string name;
    HX::GeoObject::Ptr mesh;
};
