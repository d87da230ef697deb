// Runs with KOBU_PTC_LIBRARY naming the recording library built beside the tests.
#include "ptc/PtcApi.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace {

TEST(DynamicPtcLibrary, EveryCallIsForwardedToTheLoadedLibrary) {
    ASSERT_NE(std::getenv("KOBU_PTC_LIBRARY"), nullptr);
    // A fresh log name in the temporary directory, with each % replaced by a random character.
    const std::string log = (boost::filesystem::temp_directory_path() /
                             boost::filesystem::unique_path("kobu-ptc-recorder-%%%%%%.log"))
                                .string();
    ::setenv("KOBU_PTC_RECORDER_LOG", log.c_str(), 1);

    // The log variable is set above, before the first call, because the recorder opens its log
    // only once.
    const char* types[] = {"float"};
    const char* names[] = {"_area"};
    PtcPointCloud cloud =
        PtcCreatePointCloudFile("out.ptc", 1, types, names, nullptr, nullptr, nullptr);
    ASSERT_NE(cloud, nullptr) << PtcLastError();
    float position[3] = {1, 2, 3};
    float normal[3] = {0, 1, 0};
    float area = 0.5f;
    EXPECT_EQ(PtcWriteDataPoint(cloud, position, normal, 0.5f, &area), 1);
    PtcFinishPointCloudFile(cloud);

    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    // These are the recorder's three formats. The null matrices and format show as 0 0 0, and the
    // 1 after write and finish shows the handle from create came back unchanged.
    EXPECT_EQ(lines, (std::vector<std::string>{"create out.ptc 1 float _area 0 0 0",
                                               "write 1 1 2 3 0 1 0 0.5 data", "finish 1"}));
    // The recorder only logs, so no out.ptc should appear; a file there would mean the calls
    // reached a writer that makes files.
    EXPECT_FALSE(boost::filesystem::exists("out.ptc")) << "the built-in writer was not used";
    std::remove(log.c_str());
}

}  // namespace
