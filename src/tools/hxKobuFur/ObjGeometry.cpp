/*
 * Reads an OBJ file into ObjGeometry. The text is loaded with readInputFile, screened for element
 * indices that do not fit an int, parsed by tinyobjloader without triangulation, and then
 * flattened over all shapes into position, polygon-corner and polyline lists. Every index is
 * checked against the list it names before it is stored, and at the end the element sizes are
 * checked against the stored indices, so callers can index without further checks. Corner normals
 * are kept only when every polygon corner has one.
 */
#include "tools/hxKobuFur/ObjGeometry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <sstream>
#include <utility>

#include <tiny_obj_loader.h>

#include "geo/Log.h"
#include "tools/hxKobuFur/InputFile.h"

namespace HX {

namespace {

// tinyobjloader ends its messages with line breaks; the log adds its own.
std::string withoutTrailingBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// True when `index` names one of `count` entries, or is -1 (none) where that is allowed.
bool isValidIndex(int index, std::size_t count, bool noneAllowed) {
    return (noneAllowed && index == -1) || (index >= 0 && static_cast<std::size_t>(index) < count);
}

std::size_t sum(const std::vector<int>& sizes) {
    // Summed as size_t so the total can be compared with vector sizes directly.
    return std::accumulate(sizes.begin(), sizes.end(), std::size_t(0));
}

bool addPolygons(const tinyobj::mesh_t& mesh, const tinyobj::attrib_t& attributes,
                 bool& everyCornerHasNormal, ObjGeometry& geometry) {
    geometry.faceSizes.insert(geometry.faceSizes.end(), mesh.num_face_vertices.begin(),
                              mesh.num_face_vertices.end());
    for (const tinyobj::index_t& corner : mesh.indices) {
        // tinyobj keeps normals and texture coordinates as flat float arrays, so the counts are
        // floats/3 and floats/2. With 6 normal floats, only normal indices 0 and 1 are valid.
        if (!isValidIndex(corner.vertex_index, geometry.positions.size(), false) ||
            !isValidIndex(corner.normal_index, attributes.normals.size() / 3, true) ||
            !isValidIndex(corner.texcoord_index, attributes.texcoords.size() / 2, true)) {
            return false;
        }
        geometry.cornerVertices.push_back(corner.vertex_index);
        // The flag is shared across all shapes, so a single corner without a normal anywhere in
        // the file clears every normal later. Otherwise cornerNormals would no longer line up one
        // per corner.
        everyCornerHasNormal = everyCornerHasNormal && corner.normal_index >= 0;
        if (corner.normal_index >= 0) {
            const float* normal = &attributes.normals[3 * corner.normal_index];
            geometry.cornerNormals.emplace_back(normal[0], normal[1], normal[2]);
        }
        if (corner.texcoord_index >= 0) {
            const float* uv = &attributes.texcoords[2 * corner.texcoord_index];
            geometry.cornerUVs.emplace_back(uv[0], uv[1]);
        } else {
            // The placeholder keeps exactly one UV pair per corner.
            geometry.cornerUVs.emplace_back(0.0f, 0.0f);
        }
    }
    return true;
}

bool addPolylines(const tinyobj::lines_t& lines, ObjGeometry& geometry) {
    geometry.lineSizes.insert(geometry.lineSizes.end(), lines.num_line_vertices.begin(),
                              lines.num_line_vertices.end());
    for (const tinyobj::index_t& vertex : lines.indices) {
        if (!isValidIndex(vertex.vertex_index, geometry.positions.size(), false)) {
            return false;
        }
        geometry.lineVertices.push_back(vertex.vertex_index);
    }
    return true;
}

// The first element index of `text` (in "f", "l" and "p" lines) that does not fit an int,
// with its line number, or nothing. The OBJ loader would wrap such an index silently onto
// some other vertex.
std::optional<std::pair<std::string, std::size_t>> findOversizedIndex(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string keyword;
        // Lines with any other first word, comments included, are not examined.
        if (!(words >> keyword) || (keyword != "f" && keyword != "l" && keyword != "p")) {
            continue;
        }
        for (std::string word; words >> word;) {
            std::istringstream parts(word);
            // Splits "12/5/7" at the slashes. An empty part, as in "1//3", parses to 0, which is
            // in range.
            for (std::string part; std::getline(parts, part, '/');) {
                errno = 0;
                const long long index = std::strtoll(part.c_str(), nullptr, 10);
                // Negative indices down to -INT_MAX pass, and ERANGE catches text beyond even long
                // long.
                if (errno == ERANGE || index > INT_MAX || index < -INT_MAX) {
                    return std::make_pair(part, number);
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool readObjGeometry(const std::string& path, ObjGeometry& geometry) {
    // Resets the output so that a reused ObjGeometry never mixes in an earlier file.
    geometry = ObjGeometry();
    geometry.path = path;

    tinyobj::ObjReaderConfig config;
    config.triangulate = false;  // a mesh object stores its polygons as they are
    config.vertex_color = false;
    const std::optional<std::string> text = readInputFile(path, "OBJ file");
    if (!text) {
        return false;
    }
    if (const auto oversized = findOversizedIndex(*text)) {
        logError(path + ": line " + std::to_string(oversized->second) + ": the index " +
                 oversized->first + " is out of range");
        return false;
    }
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(*text, "", config)) {
        logError(path + ": cannot be read as an OBJ file (" +
                 withoutTrailingBreaks(reader.Error()) + ")");
        return false;
    }
    // Warnings are logged as info and do not stop the read.
    if (!reader.Warning().empty()) {
        logInfo(path + ": " + withoutTrailingBreaks(reader.Warning()));
    }

    const tinyobj::attrib_t& attributes = reader.GetAttrib();
    // The i + 2 bound drops any trailing incomplete triple.
    for (std::size_t i = 0; i + 2 < attributes.vertices.size(); i += 3) {
        geometry.positions.emplace_back(attributes.vertices[i], attributes.vertices[i + 1],
                                        attributes.vertices[i + 2]);
    }
    bool everyCornerHasNormal = true;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        if (!addPolygons(shape.mesh, attributes, everyCornerHasNormal, geometry) ||
            !addPolylines(shape.lines, geometry)) {
            logError(path +
                     ": an element refers to a vertex, normal or texture coordinate "
                     "that the file does not define");
            return false;
        }
    }
    if (!everyCornerHasNormal) {
        geometry.cornerNormals.clear();
    }
    // Example: faceSizes {3, 4} needs exactly 7 stored corners. A mismatch would make the offset
    // walks in the callers read past the lists.
    if (sum(geometry.faceSizes) != geometry.cornerVertices.size() ||
        sum(geometry.lineSizes) != geometry.lineVertices.size()) {
        logError(path + ": the element sizes do not match the element indices");
        return false;
    }
    return true;
}

}  // namespace HX
