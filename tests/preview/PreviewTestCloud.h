#pragma once

// Writes small PLY clouds for the preview tests with the project's own writer.

#include <string>
#include <vector>

#include <ImathVec.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ptc/PlyPointCloudWriter.h"

namespace kobu_test {

struct CloudPoint {
    Imath::V3f position;
    Imath::V3f normal;
    float radius;
};

inline void writeCloud(const std::string& path, const std::vector<CloudPoint>& points) {
    ptc::PlyPointCloudWriter writer(path, {});
    ASSERT_TRUE(writer.isOpen()) << writer.error();
    for (const CloudPoint& point : points) {
        ASSERT_TRUE(writer.write(&point.position.x, &point.normal.x, point.radius, nullptr));
    }
    ASSERT_TRUE(writer.finish()) << writer.error();
}

/// A scratch folder removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
        : m_path(boost::filesystem::temp_directory_path() /
                 boost::filesystem::unique_path("kobu-preview-%%%%%%%%")) {
        boost::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() { boost::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    boost::filesystem::path m_path;
};

}  // namespace kobu_test
