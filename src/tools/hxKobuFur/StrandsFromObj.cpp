/*
 * Builds a Strands GeoObject from the polylines of an OBJ file. Every polyline vertex is copied
 * into one point list, each curve gets one root normal, and the input's constant and per-strand
 * values become further attributes. The root normal is the nearest mesh surface normal at the
 * curve's first point, else the direction of its first segment, else kUp. A per-strand float is
 * either one constant repeated for every curve or read from a values file holding one number per
 * curve, and a failure there discards the whole object.
 */
#include "tools/hxKobuFur/StrandsFromObj.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>

#include "geo/Log.h"
#include "tools/hxKobuFur/InputFile.h"
#include "tools/hxKobuFur/NearestSurfaceNormal.h"
#include "tools/hxKobuFur/NumberText.h"
#include "tools/hxKobuFur/ObjGeometry.h"
#include "tools/hxKobuFur/ObjectAttributes.h"

namespace HX {

namespace {

const Imath::V3f kUp(0.0f, 1.0f, 0.0f);

// The numbers of a text file, separated by white space; exactly `count` of them.
std::optional<std::vector<float>> readValuesFile(const std::string& path, std::size_t count) {
    const std::optional<std::string> text = readInputFile(path, "values file");
    if (!text) {
        return std::nullopt;
    }
    std::istringstream file(*text);
    std::vector<float> values;
    std::string word;
    while (file >> word) {
        std::string problem;
        const std::optional<float> value = parseFiniteFloat(word, problem);
        if (!value) {
            logError(path + ": '" + word + "' " + problem);
            return std::nullopt;
        }
        values.push_back(*value);
    }
    // Example: 3 numbers for 4 curves logs "holds 3 values for 4 strands".
    if (values.size() != count) {
        logError(path + ": holds " + std::to_string(values.size()) + " values for " +
                 std::to_string(count) + " strands");
        return std::nullopt;
    }
    return values;
}

Imath::V3f rootNormal(const Imath::V3f* curve, int size,
                      const std::vector<GeoObject::Ptr>& meshes) {
    // Sizes come from the file, so a curve with no vertices must not read curve[0].
    if (size > 0 && !meshes.empty()) {
        if (const std::optional<Imath::V3f> normal = nearestSurfaceNormal(meshes, curve[0])) {
            return *normal;
        }
    }
    // A curve needs two points for a direction. Coincident first points normalise to zero and fall
    // through to kUp.
    const Imath::V3f direction = size > 1 ? (curve[1] - curve[0]).normalized() : Imath::V3f(0.0f);
    return direction.length2() > 0.0f ? direction : kUp;
}

bool addStrandFloats(const GuidesInput& input, std::size_t strandCount, GeoObject& strands) {
    for (const StrandFloat& strandFloat : input.floats) {
        std::vector<float> values;
        if (const float* value = std::get_if<float>(&strandFloat.valueOrPath)) {
            // A constant is repeated for every curve, so both forms give one value per strand.
            values.assign(strandCount, *value);
        } else {
            auto read = readValuesFile(std::get<std::string>(strandFloat.valueOrPath), strandCount);
            if (!read) {
                return false;
            }
            values = std::move(*read);
        }
        setStaticAttribute(strands, strandFloat.attribute, std::move(values));
    }
    return true;
}

void addStrandValues(const GuidesInput& input, GeoObject& strands) {
    for (const StrandValue& strandValue : input.values) {
        if (const int* value = std::get_if<int>(&strandValue.value)) {
            // Object-level values are one-element arrays, not per strand.
            setStaticAttribute(strands, strandValue.key, std::vector<std::int32_t>{*value});
        } else {
            setStaticAttribute(strands, strandValue.key,
                               std::vector<float>{std::get<float>(strandValue.value)});
        }
    }
}

}  // namespace

GeoObject::Ptr strandsFromObj(const GuidesInput& input, const std::vector<GeoObject::Ptr>& meshes) {
    ObjGeometry curves;
    if (!readObjGeometry(input.path, curves)) {
        return nullptr;
    }
    if (curves.lineSizes.empty()) {
        logError(input.path + ": has no polylines (l elements) to make the strands \"" +
                 input.name + "\" from");
        return nullptr;
    }
    std::vector<Imath::V3f> points;
    points.reserve(curves.lineVertices.size());
    for (const int vertex : curves.lineVertices) {
        // lineVertices indices were checked against positions by readObjGeometry.
        points.push_back(curves.positions[vertex]);
    }
    std::vector<Imath::V3f> normals;
    normals.reserve(curves.lineSizes.size());
    std::size_t first = 0;
    for (const int size : curves.lineSizes) {
        // first walks the curves back to back. This relies on lineSizes summing to the number of
        // points, which readObjGeometry checks.
        normals.push_back(rootNormal(points.data() + first, size, meshes));
        first += static_cast<std::size_t>(size);
    }

    auto strands = std::make_shared<GeoObject>(input.name, Strands);
    setStaticAttribute(*strands, "P", std::move(points));
    setStaticAttribute<std::int32_t>(*strands, "numVertices", curves.lineSizes);
    setStaticAttribute(*strands, "N", std::move(normals));
    // Per-strand floats are set after object-level values, so a float with the same name replaces
    // the value.
    addStrandValues(input, *strands);
    if (!addStrandFloats(input, curves.lineSizes.size(), *strands)) {
        return nullptr;
    }
    return strands;
}

}  // namespace HX
