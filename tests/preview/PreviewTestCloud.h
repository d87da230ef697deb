#pragma once

// Writes small PLY clouds for the preview tests with the project's own writer.

#include <string>
#include <vector>

#include <ImathVec.h>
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

}  // namespace kobu_test
