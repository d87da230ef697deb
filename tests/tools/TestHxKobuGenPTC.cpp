#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlyReader.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

using kobu_test::runTool;

// A unit quad mesh named "body" that a graph can import.
HX::GeoObject::Ptr quadMesh() {
    auto mesh = std::make_shared<HX::GeoObject>("body", HX::Mesh);
    mesh->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {
        {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    mesh->createAttribute<Imath::V3f>("N", 0, HX::Static)->writableValues().assign(4, Imath::V3f(0, 1, 0));
    mesh->createAttribute<int>("numFaceVertices", 0, HX::Static)->writableValues() = {4};
    mesh->createAttribute<int>("vertexId", 0, HX::Static)->writableValues() = {0, 3, 2, 1};
    mesh->createAttribute<float>("u", 0, HX::Static)->writableValues() = {0, 0, 1, 1};
    mesh->createAttribute<float>("v", 0, HX::Static)->writableValues() = {0, 1, 1, 0};
    return mesh;
}

class HxKobuGenPTC : public ::testing::Test {
protected:
    HxKobuGenPTC() : m_scratch("genptc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // Writes a fur file holding the quad mesh and the graph `xml`.
    std::string furFile(const std::string& name, const std::string& xml) const {
        HX::GeoContainer container;
        container.addObject(quadMesh());
        container.properties().load_string(xml.c_str());
        const std::string path = m_scratch.file(name);
        EXPECT_TRUE(HX::writeCacheFile(path, container));
        return path;
    }

    kobu_test::RunResult run(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment = {}) const {
        return runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, arguments, environment);
    }

    kobu_test::ScratchDirectory m_scratch;
};

TEST_F(HxKobuGenPTC, CommandLineChecks) {
    const std::string fur = furFile("groom.fur", "<kobu/>");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--help"}, 1, "Program Usage:\n"},
        {{"--help", "-a", "--radius", "2"}, 1, "number of threads to use, 0 for maximum"},
        {{}, 2, "The input-output flag requires two parameters [input file.fur] [output file.ptc] - "
                "please correct the command line options passed."},
        {{fur, "a.ply", "b.ply"}, 2, "The input-output flag requires two parameters"},
        {{"missing.fur", "out.ply"}, 2, "Input file does not exist, please check your input!"},
        {{".", "out.ply"}, 2, "Input file does not exist, please check your input!"},
        {{"-t", "50", fur, "out.ply"}, 2, "option '-t' is ambiguous"},
        {{"--threads", "abc", fur, "out.ply"}, 2, "the argument ('abc') for option '--threads' is invalid"},
        {{"--threads=-1", fur, "out.ply"}, 2, "--threads takes 0"},
        {{"--bogus", fur, "out.ply"}, 2, "unrecognised option '--bogus'"},
        {{"--time", "1", "--time", "2", fur, "out.ply"}, 2, "cannot be specified more than once"},
    };
    for (const Case& c : cases) {
        const auto result = run(c.arguments);
        std::string line;
        for (const auto& argument : c.arguments) {
            line += argument + " ";
        }
        EXPECT_EQ(result.status, c.status) << line << "\n" << result.err;
        EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << line << "\n" << result.out << result.err;
        EXPECT_FALSE(std::filesystem::exists(m_scratch.file("out.ply"))) << line;
    }
}

// An empty cloud nobody asked for says why, and the run does not pass for a success.
TEST_F(HxKobuGenPTC, AGraphWithoutRootGivesAValidEmptyCloudAndStatusFour) {
    const std::string fur = furFile("groom.fur", "<kobu/>");
    const auto result = run({"--time", "49.8", "--threads", "4", "--length", "2", "--width", "2", fur, "cloud.ply"});
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("The graph names no root node"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Wrote 0 points of 0 fibres to cloud.ply"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("The length and width options have no effect"), std::string::npos);
    const auto cloud = kobu_test::readPly(m_scratch.file("cloud.ply"));
    ASSERT_TRUE(cloud.valid) << cloud.error;
    EXPECT_EQ(cloud.count, 0u);
}

TEST_F(HxKobuGenPTC, GraphErrorsGiveStatusFourWithTheCloudWritten) {
    const std::string fur = furFile("groom.fur", R"(<kobu root="import1" graph_owner="furShape"/>
        <import1 type="import"><id value="1"/><geometry value="nomatch*"/></import1>)");
    const auto result = run({fur, "cloud.ply"});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find("( import1 in furShape ) No input objects match requested geometry (nomatch*)"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(kobu_test::readPly(m_scratch.file("cloud.ply")).valid);

    const std::string imports = furFile("imports.fur", R"(<kobu root="import1"/>
        <import1 type="import"><id value="1"/><geometry value="bo?y"/></import1>)");
    EXPECT_EQ(run({imports, "meshes.ply"}).status, 0) << "a mesh alone exports no points";
}

TEST_F(HxKobuGenPTC, FailuresToReadOrWriteGiveStatusThreeAndNoCloud) {
    const std::string fur = furFile("groom.fur", "<kobu/>");
    m_scratch.write("notadir", "a file where a directory should be");
    const auto unwritable = run({fur, "notadir/cloud.ply"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("Error opening notadir/cloud.ply for writing!"), std::string::npos) << unwritable.err;

    m_scratch.write("text.fur", "this is not a fur file");
    const auto unreadable = run({"text.fur", "cloud.ply"});
    EXPECT_EQ(unreadable.status, 3);
    EXPECT_FALSE(std::filesystem::exists(m_scratch.file("cloud.ply")));

    const auto noLibrary = run({fur, "cloud.ply"}, {{"KOBU_PTC_LIBRARY", "/nonexistent/libptc.so"}});
    EXPECT_EQ(noLibrary.status, 3);
    EXPECT_NE(noLibrary.err.find("KOBU_PTC_LIBRARY"), std::string::npos) << noLibrary.err;
    EXPECT_FALSE(std::filesystem::exists(m_scratch.file("cloud.ply")));
}

}  // namespace
