#pragma once

#include <string>

namespace HX {

/// Object type codes, as stored in cache files.
enum ObjectType : int {
    NoObject = 0,
    Mesh = 1,
    NurbsSurface = 2,
    Particles = 3,
    Fibres = 4,
    Strands = 5,
    SubdivisionSurface = 6,
    Curves = 7,
    Instance = 8,
    Feather = 9,
};

/// The number of object type codes: they run from 0 to this count minus one.
constexpr int kObjectTypeCount = 10;

/// Detail classes: what an attribute's values belong to, for GeoObject::countForDetail.
enum DetailType : int {
    Constant = 1,
    Uniform = 2,
    Vertex = 3,
    Varying = 4,
    Face = 5,
    FaceVertex = 6,
};

/// The display name of an object type code ("Mesh", "Fibres", ...), or "" for an unknown code.
/// The names are part of the file-facing vocabulary and kept exactly, spelling included.
std::string objectTypeName(int type);

}  // namespace HX
