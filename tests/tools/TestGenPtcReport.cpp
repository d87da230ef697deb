// The run report of hxKobuGenPTC, read back as JSON.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PlyReader.h"
#include "SphereGroom.h"
#include "ToolRunner.h"

namespace {

using nlohmann::json;

// Each test writes its own fur file, runs hxKobuGenPTC with --report and reads the JSON it wrote.
class GenPtcReport : public ::testing::Test {
protected:
    GenPtcReport() : m_scratch("genptc_report") {}

    // With no callback and exceptions off, a missing or malformed file gives a discarded value
    // instead of throwing, so is_object() is false and the test stops at its ASSERT.
    json readReport(const std::string& name) const {
        std::ifstream file(m_scratch.file(name));
        return json::parse(file, nullptr, false);
    }

    // Looks through report["nodes"] for the first node whose "name" equals name; the pointer
    // points into report and is nullptr when no node matches.
    const json* findNode(const json& report, const std::string& name) const {
        for (const json& node : report["nodes"]) {
            if (node["name"] == name) {
                return &node;
            }
        }
        return nullptr;
    }

    kobu_test::ScratchDirectory m_scratch;
};

TEST_F(GenPtcReport, SuccessfulRunRecordsRequestNodesAndCounts) {
    ASSERT_TRUE(kobu_test::writeSphereGroom(m_scratch.file("groom.fur")));
    const auto result = kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                                           {"--report", "run.json", "--radius", "0.5", "-a",
                                            "--width", "3", "groom.fur", "cloud.ply"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json report = readReport("run.json");
    ASSERT_TRUE(report.is_object());

    EXPECT_EQ(report["formatVersion"], 1);
    EXPECT_EQ(report["tool"], "hxKobuGenPTC");
    EXPECT_EQ(report["input"], "groom.fur");
    EXPECT_EQ(report["output"], "cloud.ply");
    EXPECT_EQ(report["exitStatus"], 0);
    // --radius 0.5 appears as options.radius, -a as options.area, and with no --preview the
    // preview option is null.
    EXPECT_EQ(report["options"]["radius"], 0.5);
    EXPECT_EQ(report["options"]["area"], true);
    EXPECT_TRUE(report["options"]["preview"].is_null());
    EXPECT_TRUE(report["errors"].empty());
    // Lines logged while the command line was read are part of the run too.
    const std::string information = report["information"].dump();
    // The --width 3 option is expected to be reported as having no effect, a line logged while the
    // command line was read.
    EXPECT_NE(information.find("The length and width options have no effect"), std::string::npos)
        << information;
    EXPECT_NE(information.find("Wrote "), std::string::npos) << information;

    const auto cloud = kobu_test::readPly(m_scratch.file("cloud.ply"));
    ASSERT_TRUE(cloud.valid) << cloud.error;
    EXPECT_EQ(report["pointsWritten"], cloud.count);
    EXPECT_GT(report["fibresWritten"].get<int>(), 0);
    EXPECT_GT(report["peakMemoryBytes"].get<double>(), 1e6);
    // The total time must be at least evaluation plus export time.
    EXPECT_GE(report["totalSeconds"].get<double>(),
              report["evaluationSeconds"].get<double>() + report["exportSeconds"].get<double>());
    EXPECT_GT(report["exportSeconds"].get<double>(), 0.0);
    EXPECT_EQ(report["previewSeconds"], 0.0) << "no preview was asked for";

    // The four nodes of the sphere groom graph must each be in the report, without an error.
    for (const char* name : {"import1", "scatter1", "grow1", "width1"}) {
        const json* node = findNode(report, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_GE((*node)["seconds"].get<double>(), 0.0) << name;
        EXPECT_EQ((*node)["error"], false) << name;
    }
    EXPECT_EQ((*findNode(report, "grow1"))["type"], "grow");
    // width1 is the graph's root, so its point and fibre counts are those of the written cloud.
    EXPECT_EQ((*findNode(report, "width1"))["points"], cloud.count);
    EXPECT_EQ((*findNode(report, "width1"))["fibres"], report["fibresWritten"]);
}

TEST_F(GenPtcReport, NodeErrorIsRecordedWithStatusFour) {
    // A graph of one import node that matches no mesh, so that node fails.
    ASSERT_TRUE(kobu_test::writeSphereGroom(m_scratch.file("broken.fur"),
                                            R"(<kobu root="import1" graph_owner="furShape"/>
        <import1 type="import"><id value="1"/><geometry value="nomatch*"/></import1>)"));
    const auto result =
        kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                           {"--report", "run.json", "--quiet", "broken.fur", "cloud.ply"});
    // --quiet leaves standard output empty, while the report is still written.
    ASSERT_EQ(result.status, 4) << result.err;
    EXPECT_EQ(result.out, "") << "quiet runs print no information lines";
    const json report = readReport("run.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["exitStatus"], 4);
    ASSERT_EQ(report["errors"].size(), 1u) << report["errors"].dump();
    EXPECT_EQ(report["errors"][0]["module"], "Kobu");
    // The message carries the node name and the graph_owner value, furShape, from the graph
    // header.
    EXPECT_EQ(report["errors"][0]["message"],
              "( import1 in furShape ) No input objects match requested geometry (nomatch*)");
    const json* import = findNode(report, "import1");
    ASSERT_NE(import, nullptr);
    EXPECT_EQ((*import)["error"], true);
    EXPECT_EQ(report["pointsWritten"], 0);
}

TEST_F(GenPtcReport, UnreadableInputAndUnwritableReportAreReported) {
    // Not a fur file: the run fails with status 3, yet the report is still written, with errors
    // and no nodes.
    m_scratch.write("text.fur", "not a fur file");
    const auto unreadable = kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                                               {"--report", "run.json", "text.fur", "cloud.ply"});
    EXPECT_EQ(unreadable.status, 3);
    const json report = readReport("run.json");
    EXPECT_EQ(report["exitStatus"], 3);
    EXPECT_FALSE(report["errors"].empty());
    EXPECT_TRUE(report["nodes"].empty());

    ASSERT_TRUE(kobu_test::writeSphereGroom(m_scratch.file("groom.fur")));
    // The report's directory does not exist; the cloud is still written and the run ends with
    // status 4.
    const auto unwritable =
        kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                           {"--report", "missing/run.json", "groom.fur", "cloud.ply"});
    EXPECT_EQ(unwritable.status, 4) << "the cloud was written, but the report was not";
    EXPECT_NE(unwritable.err.find("No run report was written"), std::string::npos)
        << unwritable.err;
}

}  // namespace
