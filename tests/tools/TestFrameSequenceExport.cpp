// Runs over frame ranges: the range syntax, one cloud per frame at the frame's time, the fur
// file read once, and the worst frame's status as the run's.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "FrameRange.h"
#include "GroomExporter.h"
#include "PlyReader.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

// Roots are as wide as the time, so every frame's cloud says at which time it was evaluated.
const char* const kTimedGraph = R"(<kobu root="width1" seed="5"/>
    <import1 type="import"><id value="1"/><geometry value="body"/></import1>
    <scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="40"/></scatter1>
    <grow1 type="grow"><id value="3"/><input0 value="2"/></grow1>
    <width1 type="width"><id value="4"/><input0 value="3"/><baseWidth value="0.01 * $time"/></width1>)";

// Imports a mesh that is not there: every frame reports an error and writes an empty cloud.
const char* const kFailingGraph = R"(<kobu root="import1"/>
    <import1 type="import"><id value="1"/><geometry value="nomatch*"/></import1>)";

// The graph variables "F" and "time" sampled at frames 1 to 8, as an authoring host stores them.
HX::GeoObject::Ptr timeVariables() {
    // Both variables are attributes of one object named kobu_variables_internal of type
    // HX::NoObject.
    auto variables = std::make_shared<HX::GeoObject>("kobu_variables_internal", HX::NoObject);
    for (const char* name : {"F", "time"}) {
        // A new attribute per name, so F and time each hold their own samples.
        auto attribute = std::make_shared<HX::FloatAttribute>(HX::Sampled);
        for (int frame = 1; frame <= 8; ++frame) {
            // The sample at time t holds the one value t, so at frame 4 both F and time are 4.
            attribute->writableValuesAt(static_cast<float>(frame)) = {static_cast<float>(frame)};
        }
        variables->addAttribute(name, attribute);
    }
    return variables;
}

class FrameSequenceExport : public ::testing::Test {
protected:
    // The directory name includes the running test's name, so each test of this fixture gets its
    // own directory.
    FrameSequenceExport()
        : m_scratch("frames_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // The mesh is named "body", which the graphs' import nodes ask for; returns the file's full
    // path.
    std::string furFile(const std::string& name, const char* graph) const {
        HX::GeoContainer container;
        container.addObject(kobu_test::quadMesh("body"));
        container.addObject(timeVariables());
        container.properties().load_string(graph);
        const std::string path = m_scratch.file(name);
        // EXPECT, so the path is still returned and the run reports the missing file itself.
        EXPECT_TRUE(HX::writeCacheFile(path, container));
        return path;
    }

    // Every exporter run of these tests goes through here, in the scratch directory with no added
    // environment.
    kobu_test::RunResult run(const std::vector<std::string>& arguments) const {
        return kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, arguments);
    }

    // File names of the .ply files directly in the scratch directory, sorted so the result does
    // not depend on directory order; files in subdirectories are not listed.
    std::vector<std::string> cloudsWritten() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_scratch.path())) {
            if (entry.path().extension() == ".ply") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    kobu_test::ScratchDirectory m_scratch;
};

// Parses ranges directly with FrameRange, without running a tool.
TEST(FrameRange, ParsesRangesAndRefusesTheRest) {
    struct Valid {
        const char* text;
        std::vector<int> frames;
    };
    // A range first:last[:step] yields first, first + step, and so on while not past last:
    // "1:10:4" gives 1, 5, 9, since 13 is past 10; frames as far out as 16777216 either way are
    // accepted.
    const Valid valid[] = {
        {"1:4", {1, 2, 3, 4}},
        {"7:7", {7}},
        {"1:10:4", {1, 5, 9}},
        {"-3:3:3", {-3, 0, 3}},
        {"-16777216:-16777215", {-16777216, -16777215}},
        {"-16777216:16777216:33554432", {-16777216, 16777216}},
    };
    for (const Valid& c : valid) {
        std::string problem;
        const auto range = FrameRange::parse(c.text, problem);
        ASSERT_TRUE(range) << c.text << ": " << problem;
        std::vector<int> frames;
        // count() is compared as a 64-bit integer.
        for (std::int64_t i = 0; i < range->count(); ++i) {
            frames.push_back(range->frame(i));
        }
        EXPECT_EQ(frames, c.frames) << c.text;
        // last() is the last frame reached, not the number written last: 9 for "1:10:4".
        EXPECT_EQ(range->last(), c.frames.back()) << c.text;
    }

    struct Invalid {
        const char* text;
        const char* reason;
    };
    // Each refused text comes with a piece that its problem message must contain: a range below
    // 16777217 is refused, and a number too large to read is simply not a frame range.
    const Invalid invalid[] = {
        {"", "not a frame range"},
        {"5", "not a frame range"},
        {"1:", "not a frame range"},
        {"a:b", "not a frame range"},
        {"1:2:3:4", "not a frame range"},
        {" 1:5", "not a frame range"},
        {"1.5:3", "not a frame range"},
        {"+1:3", "not a frame range"},
        {"5:1", "ends before it starts"},
        {"1:5:0", "step"},
        {"1:5:-1", "step"},
        {"0:16777217", "must lie between"},
        {"-16777217:0", "must lie between"},
        {"1:99999999999999999999", "not a frame range"},
    };
    for (const Invalid& c : invalid) {
        std::string problem;
        EXPECT_FALSE(FrameRange::parse(c.text, problem)) << c.text;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.text << ": " << problem;
    }
}

TEST_F(FrameSequenceExport, EachFrameIsTheCloudOfASingleRunAtItsTime) {
    const std::string fur = furFile("groom.fur", kTimedGraph);
    // Range 2:7:2 yields 2, 4 and 6, so the summary names 6, the last frame reached, not 7.
    const auto frames = run({"--frames", "2:7:2", fur, "out.%04d.ply"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(cloudsWritten(),
              (std::vector<std::string>{"out.0002.ply", "out.0004.ply", "out.0006.ply"}));
    EXPECT_NE(frames.out.find("Frames 2 to 6 by 2: 3 written cleanly"), std::string::npos)
        << frames.out;

    for (const int frame : {2, 4, 6}) {
        const std::string single = "single" + std::to_string(frame) + ".ply";
        // The same frame exported alone with --time, to be compared with the framed cloud.
        ASSERT_EQ(run({"--time", std::to_string(frame), fur, single}).status, 0);
        // Adding "000" matches the %04d name only for one-digit frames, which 2, 4 and 6 are.
        const std::string framed = m_scratch.file("out.000" + std::to_string(frame) + ".ply");
        const auto cloud = kobu_test::readPly(framed);
        ASSERT_TRUE(cloud.valid) << cloud.error;
        ASSERT_GT(cloud.count, 0u);
        // The graph makes the root width 0.01 times the time, so the first point's radius is 0.04
        // at frame 4.
        EXPECT_FLOAT_EQ(cloud.value(0, "radius"), 0.01f * static_cast<float>(frame));
        // Whole files are compared, so the framed cloud must match the single run byte for byte.
        EXPECT_TRUE(kobu_test::readText(framed) == kobu_test::readText(m_scratch.file(single)))
            << frame;
        EXPECT_NE(frames.out.find("Frame " + std::to_string(frame) + ": wrote " + "out.000" +
                                  std::to_string(frame) + ".ply."),
                  std::string::npos);
    }
}

TEST_F(FrameSequenceExport, TheWorstFrameDecidesTheStatus) {
    struct Case {
        const char* graph;
        bool blockFrameTwo;  // a directory where frame 2's cloud should go
        int status;
        const char* summary;
    };
    // With 1:3, a clean graph gives 0 and a failing graph gives 4; blocking frame 2 gives 3
    // whether or not the other frames had errors.
    const Case cases[] = {
        {kTimedGraph, false, 0,
         "3 written cleanly, 0 written with errors, 0 not written; exit status 0."},
        {kFailingGraph, false, 4,
         "0 written cleanly, 3 written with errors, 0 not written; exit status 4."},
        {kTimedGraph, true, 3,
         "2 written cleanly, 0 written with errors, 1 not written; exit status 3."},
        {kFailingGraph, true, 3,
         "0 written cleanly, 2 written with errors, 1 not written; exit status 3."},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each case gets its own subdirectory and fur file, round0 to round3, so cases cannot see
        // each other's clouds.
        const std::string directory = "round" + std::to_string(round++);
        std::filesystem::create_directories(m_scratch.path() / directory);
        if (c.blockFrameTwo) {
            // A directory with something inside it stands where f2.ply should go, so frame 2's
            // cloud cannot be written there.
            std::filesystem::create_directories(m_scratch.path() / directory / "f2.ply" /
                                                "blocker");
        }
        const auto result =
            run({"--frames", "1:3", furFile(directory + ".fur", c.graph), directory + "/f%d.ply"});
        EXPECT_EQ(result.status, c.status) << directory << "\n" << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << directory << "\n" << result.out;
        // Frames 1 and 3 must be readable PLY files in every case, including the empty clouds of
        // the failing graph.
        for (const int frame : {1, 3}) {
            EXPECT_TRUE(kobu_test::readPly(
                            m_scratch.file(directory + "/f" + std::to_string(frame) + ".ply"))
                            .valid)
                << directory << ": every frame is attempted whatever happened before";
        }
        if (c.blockFrameTwo) {
            EXPECT_NE(result.err.find("Frame 2: no cloud was written to " + directory +
                                      "/f2.ply (status 3)."),
                      std::string::npos)
                << result.err;
        }
    }
}

TEST_F(FrameSequenceExport, RefusesRangesAndNamesThatCannotNameEveryFrame) {
    const std::string fur = furFile("groom.fur", kTimedGraph);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each case breaks one rule: a reversed range, --time with --frames, a name with no
    // conversion, a %s conversion, and a name with two conversions.
    const Case cases[] = {
        {{"--frames", "3:1", fur, "out.%04d.ply"},
         "--frames takes first:last[:step]: the frame range \"3:1\" ends"},
        {{"--frames", "1:3", "--time", "2", fur, "out.%04d.ply"},
         "--time cannot be combined with --frames"},
        {{"--frames", "1:3", fur, "out.ply"}, "the name \"out.ply\" has none"},
        {{"--frames", "1:3", fur, "out.%s.ply"},
         "the conversion \"%s\" in the name \"out.%s.ply\""},
        {{"--frames", "1:3", fur, "%d/out.%04d.ply"}, "holds more than one conversion"},
    };
    for (const Case& c : cases) {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Checked once after every case: none of the refused runs may have left a .ply in the
    // directory.
    EXPECT_TRUE(cloudsWritten().empty());
}

// Drives GroomExporter directly: load() reads the fur file, which is then deleted, and two exports
// must still succeed from what was loaded.
TEST_F(FrameSequenceExport, TheFurFileIsReadOnceForAllFrames) {
    GenPtcRequest request;
    request.inputPath = furFile("groom.fur", kTimedGraph);
    GroomExporter groom(request);
    ASSERT_TRUE(groom.load());
    std::filesystem::remove(request.inputPath);
    EXPECT_EQ(groom.exportAt(1.0f, m_scratch.file("a.ply")), Success);
    EXPECT_EQ(groom.exportAt(2.0f, m_scratch.file("b.ply")), Success);
    // The second export is at time 2, so the width graph gives a radius of 0.01 * 2 = 0.02.
    EXPECT_FLOAT_EQ(kobu_test::readPly(m_scratch.file("b.ply")).value(0, "radius"), 0.02f);
}

}  // namespace
