/*
 * Maps a stored object type code to its display name, by position in the table.
 */
#include "geo/ObjectType.h"

namespace HX {

std::string objectTypeName(int type) {
    static const char* const kNames[] = {"None",     "Mesh",    "Nurbs Surface",       "Particles",
                                         "Fibres",   "Strands", "Subidvision Surface", "Curves",
                                         "Instance", "Feather"};
    constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);
    // Negative codes and codes past the table's end give an empty name.
    return type >= 0 && type < kCount ? kNames[type] : "";
}

}  // namespace HX
