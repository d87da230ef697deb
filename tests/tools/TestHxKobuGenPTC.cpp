/*
 * Tests the hxKobuGenPTC exporter. furFile builds a cache in memory from a quad mesh, any extra
 * objects and a graph XML, writes it into a per-test scratch directory, and passes its path to the
 * binary. The tests check the exit status, the messages and whether the output cloud exists. As
 * exercised here, help exits with 1, and a rejected command line gives 2 and no output. A failed
 * read, failed write or unloadable library gives 3 and no cloud. Any logged error gives 4, with a
 * valid cloud still written.
 */
#include <string>
#include <vector>

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include "PlyReader.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

using kobu_test::runTool;

// A unit quad mesh named "body" that a graph can import.
HX::GeoObject::Ptr quadMesh() {
    // A unit square in the plane y = 0, with +y normals and one quad whose corners 0, 3, 2, 1
    // carry u and v.
    auto mesh = std::make_shared<HX::GeoObject>("body", HX::Mesh);
    mesh->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {
        {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    mesh->createAttribute<Imath::V3f>("N", 0, HX::Static)
        ->writableValues()
        .assign(4, Imath::V3f(0, 1, 0));
    mesh->createAttribute<int>("numFaceVertices", 0, HX::Static)->writableValues() = {4};
    mesh->createAttribute<int>("vertexId", 0, HX::Static)->writableValues() = {0, 3, 2, 1};
    mesh->createAttribute<float>("u", 0, HX::Static)->writableValues() = {0, 0, 1, 1};
    mesh->createAttribute<float>("v", 0, HX::Static)->writableValues() = {0, 1, 1, 0};
    return mesh;
}

// A Strands object whose one curve claims more points than it holds.
HX::GeoObject::Ptr mismatchedStrands() {
    // numVertices claims 5 points while P holds 2, and the reader must report that mismatch.
    auto strands = std::make_shared<HX::GeoObject>("broken", HX::Strands);
    strands->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {{0, 0, 0},
                                                                                  {0, 1, 0}};
    strands->createAttribute<Imath::V3f>("N", 0, HX::Static)->writableValues() = {{0, 1, 0}};
    strands->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues() = {5};
    return strands;
}

// Two guide curves standing on the quad, without the per-guide radii and weights that let
// guides influence anything.
HX::GeoObject::Ptr guidesWithoutRadii() {
    // Two vertical two-point curves over the quad. They carry only system_type, none of
    // innerRadius, outerRadius or weight.
    auto guides = std::make_shared<HX::GeoObject>("guides", HX::Strands);
    guides->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {
        {0.25f, 0, 0.25f}, {0.25f, 1, 0.25f}, {0.75f, 0, 0.75f}, {0.75f, 1, 0.75f}};
    guides->createAttribute<Imath::V3f>("N", 0, HX::Static)
        ->writableValues()
        .assign(2, Imath::V3f(0, 1, 0));
    guides->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues() = {2, 2};
    guides->createAttribute<std::int32_t>("system_type", 0, HX::Static)->writableValues() = {1};
    return guides;
}

// Fibres grown on the quad and shaped by the guide set "guides".
const char* const kGuidedGrowGraph = R"(<kobu root="grow1"/>
    <import1 type="import"><id value="1"/><geometry value="body"/></import1>
    <scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="50"/></scatter1>
    <guides1 type="import"><id value="3"/><geometry value="guides"/><type value="2"/></guides1>
    <grow1 type="grow"><id value="4"/><input0 value="2"/><input1 value="3"/></grow1>)";

// Marks a written fur file as made by a newer writer.
void setIoVersion(const std::string& path, int version) {
    // Opens the written file read-write and overwrites the io_version attribute of its "geo" group
    // in place.
    H5::H5File file(path, H5F_ACC_RDWR);
    file.openGroup("geo").openAttribute("io_version").write(H5::PredType::NATIVE_INT, &version);
}

class HxKobuGenPTC : public ::testing::Test {
protected:
    // The directory is named after the test, so each test's files are kept apart.
    HxKobuGenPTC()
        : m_scratch("genptc_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // Writes a fur file holding the quad mesh, the `extra` objects and the graph `xml`.
    std::string furFile(const std::string& name, const std::string& xml,
                        const std::vector<HX::GeoObject::Ptr>& extra = {}) const {
        // The quad mesh always comes first, then the extras in the order given. The function
        // returns the absolute scratch path.
        HX::GeoContainer container;
        container.addObject(quadMesh());
        for (const auto& object : extra) {
            container.addObject(object);
        }
        container.properties().load_string(xml.c_str());
        const std::string path = m_scratch.file(name);
        EXPECT_TRUE(HX::writeCacheFile(path, container));
        return path;
    }

    // `environment` reaches the tool's process, as the KOBU_PTC_LIBRARY case needs.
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
    // --help wins over any other option and exits with 1. "." exists, but as a directory it counts
    // as a missing input. The message is searched in stdout and stderr together, because help goes
    // to stdout.
    const Case cases[] = {
        {{"--help"}, 1, "Program Usage:\n"},
        {{"--help", "-a", "--radius", "2"}, 1, "number of threads to use, 0 for maximum"},
        {{},
         2,
         "The input-output flag requires two parameters [input file.fur] [output file.ptc] - "
         "please correct the command line options passed."},
        {{fur, "a.ply", "b.ply"}, 2, "The input-output flag requires two parameters"},
        {{"missing.fur", "out.ply"}, 2, "Input file does not exist, please check your input!"},
        {{".", "out.ply"}, 2, "Input file does not exist, please check your input!"},
        {{"-t", "50", fur, "out.ply"}, 2, "option '-t' is ambiguous"},
        {{"--threads", "abc", fur, "out.ply"},
         2,
         "the argument ('abc') for option '--threads' is invalid"},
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
        EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
            << line << "\n"
            << result.out << result.err;
        // No rejected command may leave out.ply behind.
        EXPECT_FALSE(std::filesystem::exists(m_scratch.file("out.ply"))) << line;
    }
}

TEST_F(HxKobuGenPTC, NonFiniteAndNegativeValuesAreRejected) {
    const std::string fur = furFile("groom.fur", "<kobu/>");
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // Each numeric option refuses NaN and both infinities. --density, --radius and --multiplier
    // also refuse negative values.
    const Case cases[] = {
        {{"--time", "nan"}, "--time takes a finite number"},
        {{"--time", "-nan"}, "--time takes a finite number"},
        {{"--time=-inf"}, "--time takes a finite number"},
        {{"--density", "inf"}, "--density takes a finite number"},
        {{"--density=-2"}, "--density takes 0 or a positive number"},
        {{"--radius", "nan"}, "--radius takes a finite number"},
        {{"--radius=-0.1"}, "--radius takes 0 or a positive number"},
        {{"--multiplier", "infinity"}, "--multiplier takes a finite number"},
        {{"--multiplier=-1"}, "--multiplier takes 0 or a positive number"},
        {{"--length", "nan"}, "--length takes a finite number"},
        {{"--width", "-inf"}, "--width takes a finite number"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {fur, "out.ply"});
        const auto result = run(arguments);
        // Every case must exit with 2 and carry the "Command line rejected: " prefix.
        EXPECT_EQ(result.status, 2) << c.options[0] << "\n" << result.err;
        EXPECT_NE(result.err.find(std::string("Command line rejected: ") + c.message),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(m_scratch.file("out.ply"))) << c.options[0];
    }
    // A graph that is just an import of the quad gives a run that succeeds. It shows that a
    // negative --time and zero sizes pass the checks.
    const std::string rooted = furFile(
        "rooted.fur",
        R"(<kobu root="import1"/><import1 type="import"><id value="1"/><geometry value="body"/></import1>)");
    EXPECT_EQ(run({"--time=-3", "--radius", "0", "--multiplier", "0", rooted, "out.ply"}).status, 0)
        << "a negative time and zero sizes are fine";
}

// An empty cloud nobody asked for says why, and the run does not pass for a success.
TEST_F(HxKobuGenPTC, AGraphWithoutRootGivesAValidEmptyCloudAndStatusFour) {
    // "<kobu/>" has no root attribute.
    const std::string fur = furFile("groom.fur", "<kobu/>");
    const auto result = run(
        {"--time", "49.8", "--threads", "4", "--length", "2", "--width", "2", fur, "cloud.ply"});
    // Status 4, with the reason on stderr, a 0-point summary and a notice about --length and
    // --width on stdout, and a PLY that parses with zero points.
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("The graph names no root node"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Wrote 0 points of 0 fibres to cloud.ply"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("The length and width options have no effect"), std::string::npos);
    const auto cloud = kobu_test::readPly(m_scratch.file("cloud.ply"));
    ASSERT_TRUE(cloud.valid) << cloud.error;
    EXPECT_EQ(cloud.count, 0u);
}

TEST_F(HxKobuGenPTC, GraphErrorsGiveStatusFourWithTheCloudWritten) {
    // The pattern "nomatch*" matches no object. The error names the node and the graph_owner, and
    // the cloud is still written.
    const std::string fur = furFile("groom.fur", R"(<kobu root="import1" graph_owner="furShape"/>
        <import1 type="import"><id value="1"/><geometry value="nomatch*"/></import1>)");
    const auto result = run({fur, "cloud.ply"});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find(
                  "( import1 in furShape ) No input objects match requested geometry (nomatch*)"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(kobu_test::readPly(m_scratch.file("cloud.ply")).valid);

    // "bo?y" matches the quad "body", so the run ends with 0 even though it exports no points.
    const std::string imports = furFile("imports.fur", R"(<kobu root="import1"/>
        <import1 type="import"><id value="1"/><geometry value="bo?y"/></import1>)");
    EXPECT_EQ(run({imports, "meshes.ply"}).status, 0) << "a mesh alone exports no points";
}

// Errors logged outside any node (the reader, the strand system) or by the graph itself
// count as much as node errors: the cloud is written and the run ends with status 4.
TEST_F(HxKobuGenPTC, EveryLoggedErrorGivesStatusFourWithTheCloudWritten) {
    struct Case {
        const char* name;
        std::string fur;
        const char* message;
    };
    // The file is rewritten as io_version 3 after it is written, so the reader rejects it as too
    // recent.
    const std::string newer = furFile("newer.fur", "<kobu/>");
    setIoVersion(newer, 3);
    const Case cases[] = {
        {"newer io_version", newer, "newer.fur file format is more recent than supported"},
        {"malformed strands", furFile("strands.fur", "<kobu/>", {mismatchedStrands()}),
         "Strands \"broken\": 1 curves of 5 points do not match 2 values of \"P\""},
        {"guides without radii", furFile("guides.fur", kGuidedGrowGraph, {guidesWithoutRadii()}),
         "Guide set \"guides\" lacks the per-guide attribute(s) \"innerRadius\", \"outerRadius\", "
         "\"weight\""},
        {"node type without maker",
         furFile("unknown.fur", R"(<kobu root="g1"/><g1 type="nosuchtype"><id value="1"/></g1>)"),
         "Node \"g1\" has the type \"nosuchtype\", which makes no node"},
    };
    for (const Case& c : cases) {
        // Deleting the previous cloud first ensures that the validity check sees a file written by
        // this run.
        std::filesystem::remove(m_scratch.file("cloud.ply"));
        const auto result = run({c.fur, "cloud.ply"});
        EXPECT_EQ(result.status, 4) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << "\n" << result.err;
        EXPECT_TRUE(kobu_test::readPly(m_scratch.file("cloud.ply")).valid) << c.name;
    }
}

TEST_F(HxKobuGenPTC, FailuresToReadOrWriteGiveStatusThreeAndNoCloud) {
    const std::string fur = furFile("groom.fur", "<kobu/>");
    // notadir is a regular file, so no path beneath it can be opened.
    m_scratch.write("notadir", "a file where a directory should be");
    const auto unwritable = run({fur, "notadir/cloud.ply"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("Error opening notadir/cloud.ply for writing!"),
              std::string::npos)
        << unwritable.err;

    // A relative name resolves in the scratch directory, where the tool runs. Unparseable input
    // gives 3 and no cloud.
    m_scratch.write("text.fur", "this is not a fur file");
    const auto unreadable = run({"text.fur", "cloud.ply"});
    EXPECT_EQ(unreadable.status, 3);
    EXPECT_FALSE(std::filesystem::exists(m_scratch.file("cloud.ply")));

    // The variable points at a library path that does not exist. The error names the variable, and
    // no cloud is written.
    const auto noLibrary =
        run({fur, "cloud.ply"}, {{"KOBU_PTC_LIBRARY", "/nonexistent/libptc.so"}});
    EXPECT_EQ(noLibrary.status, 3);
    EXPECT_NE(noLibrary.err.find("KOBU_PTC_LIBRARY"), std::string::npos) << noLibrary.err;
    EXPECT_FALSE(std::filesystem::exists(m_scratch.file("cloud.ply")));
}

}  // namespace
