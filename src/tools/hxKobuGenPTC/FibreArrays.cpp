/*
 * Binds a FibreArrays to the "P", "numVertices", "N" and "width" attributes of one geometry object
 * and checks their sizes against each other, so that later indexing by vertex and by fibre stays
 * in range. `reads` names the same four attributes, so a caller can tell which ones `read` depends
 * on.
 */
#include "FibreArrays.h"

namespace {

const char* const kPoints = "P";
const char* const kCounts = "numVertices";
const char* const kNormals = "N";
const char* const kWidths = "width";

}  // namespace

bool FibreArrays::reads(const std::string& name) {
    return name == kPoints || name == kCounts || name == kNormals || name == kWidths;
}

std::string FibreArrays::read(const HX::GeoObject& object, bool readsWidths) {
    const auto pointAttribute = object.findAttribute<Imath::V3f>(kPoints);
    const auto countAttribute = object.findAttribute<std::int32_t>(kCounts);
    const auto normalAttribute = object.findAttribute<Imath::V3f>(kNormals);
    if (!pointAttribute || !countAttribute || !normalAttribute) {
        return "it lacks a Vector \"P\", an Int \"numVertices\" or a Vector \"N\"";
    }
    points = &pointAttribute->values();
    counts = &countAttribute->values();
    normals = &normalAttribute->values();
    vertices = 0;
    // Negative counts are refused before they are added, so the 64-bit total cannot wrap: counts
    // {3, 0, 5} give 8 vertices, while a count of -1 ends the read.
    for (const std::int32_t count : *counts) {
        if (count < 0) {
            return "\"numVertices\" holds a negative count";
        }
        vertices += static_cast<std::uint64_t>(count);
    }
    if (points->size() < vertices) {
        return "\"P\" holds " + std::to_string(points->size()) + " points for " +
               std::to_string(vertices) + " vertices";
    }
    // There is one normal per fibre, so normals are checked against the fibre count, not the
    // vertex count.
    if (normals->size() < counts->size()) {
        return "\"N\" holds " + std::to_string(normals->size()) + " normals for " +
               std::to_string(counts->size()) + " fibres";
    }
    if (!readsWidths) {
        return "";
    }
    // A missing "width" is no error: points then take the carried radius.
    if (const auto widthAttribute = object.findAttribute<float>(kWidths)) {
        widths = &widthAttribute->values();
        if (widths->size() < vertices) {
            return "\"width\" holds " + std::to_string(widths->size()) + " values for " +
                   std::to_string(vertices) + " vertices";
        }
    }
    return "";
}
