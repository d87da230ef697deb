/*
 * Reads a binary little-endian PLY point file into rows of floats. readPly scans text lines up to
 * end_header, keeping the element count and the float property names, then reads that many rows
 * and rejects a short body or trailing bytes. Any failure returns early with valid false and error
 * set. PlyCloud.value then looks up one entry by property name.
 */
#pragma once

// A deliberately independent PLY reader for tests: it parses the header line by line and
// reads the binary body as the header describes it.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kobu_test {

struct PlyCloud {
    bool valid = false;
    std::string error;
    std::vector<std::string> headerLines;
    std::vector<std::string> properties;
    std::uint64_t count = 0;
    /// One row of floats per point, in property order.
    std::vector<std::vector<float>> rows;

    float value(std::size_t point, const std::string& property) const {
        for (std::size_t i = 0; i < properties.size(); ++i) {
            if (properties[i] == property) {
                return rows.at(point).at(i);
            }
        }
        // This value is returned when no property has that name; a known name with an out-of-range
        // point throws from at instead.
        return -1e30f;
    }
};

inline PlyCloud readPly(const std::string& path) {
    PlyCloud cloud;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        cloud.error = "cannot open " + path;
        return cloud;
    }
    std::string line;
    bool ended = false;
    while (std::getline(file, line)) {
        cloud.headerLines.push_back(line);
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "element") {
            std::string name;
            // Only the count from the last element line is kept, whatever that element is named.
            words >> name >> cloud.count;
        } else if (keyword == "property") {
            std::string type, name;
            words >> type >> name;
            if (type != "float") {
                cloud.error = "unexpected property type " + type;
                return cloud;
            }
            cloud.properties.push_back(name);
        } else if (keyword == "end_header") {
            ended = true;
            break;
        }
    }
    // getline drops only the newline, so the first two lines must match these strings exactly.
    if (!ended || cloud.headerLines.empty() || cloud.headerLines[0] != "ply" ||
        cloud.headerLines.size() < 2 || cloud.headerLines[1] != "format binary_little_endian 1.0") {
        cloud.error = "bad header";
        return cloud;
    }
    std::vector<float> row(cloud.properties.size());
    for (std::uint64_t i = 0; i < cloud.count; ++i) {
        if (!file.read(reinterpret_cast<char*>(row.data()),
                       static_cast<std::streamsize>(row.size() * 4))) {
            cloud.error = "body shorter than the header says";
            return cloud;
        }
        cloud.rows.push_back(row);
    }
    if (file.peek() != std::char_traits<char>::eof()) {
        cloud.error = "bytes after the last point";
        return cloud;
    }
    cloud.valid = true;
    return cloud;
}

}  // namespace kobu_test
