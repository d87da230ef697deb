// Malformed inputs through the real binaries. Each case must end with its exit status and a
// message naming what is wrong, by an exit and not a signal, within the time and address-space
// limits of the run, without leaving a stray file or changing an existing one.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/GeoContainer.h"

namespace {

namespace fs = std::filesystem;

// Chooses the binary that check runs: GenPtc is the hxKobuGenPTC exporter and Fur is the hxKobuFur
// authoring tool.
enum class Tool { GenPtc, Fur };

// One command line of one tool, with the exit status and message it must give; every case is run
// through check.
struct MalformedCase {
    Tool tool;
    // Passed to the tool unchanged, and run inside the scratch directory, so relative names
    // resolve to the files the constructor prepares there.
    std::vector<std::string> arguments;
    // Expected exit status; check also expects out.ply to be written when this is 0 or 4.
    int status;
    /// A piece of the expected message.
    const char* message;
    /// A piece the output must not hold ("" for none).
    const char* wrongMessage = "";
};

// Node id 1 imports the geometry "body", which every graph file's quad mesh carries.
constexpr const char* kImport =
    R"(<import1 type="import"><id value="1"/><geometry value="body"/></import1>)";
constexpr const char* kScatter =
    R"(<scatter1 type="scatter"><id value="2"/><input0 value="1"/><densityMultiplier value="50"/></scatter1>)";
// With kImport and kScatter this forms the chain import1 (1) to scatter1 (2) to grow1 (3); most
// graph cases replace or add one link of it.
constexpr const char* kGrow = R"(<grow1 type="grow"><id value="3"/><input0 value="2"/></grow1>)";

// Names grow1 as the root and appends the node elements after the kobu element.
std::string groomGraph(const std::string& nodes) {
    return R"(<kobu root="grow1"/>)" + nodes;
}

/// The fur files of the graph cases: name and graph description.
const std::map<std::string, std::string> kGraphFiles = {
    {"groom.fur", groomGraph(std::string(kImport) + kScatter + kGrow)},
    {"no_root.fur", std::string("<kobu/>") + kImport},
    {"root_missing.fur", R"(<kobu root="nothing"/>)" + std::string(kImport)},
    {"root_unknown_type.fur", R"(<kobu root="a"/><a type="nosuchtype"><id value="1"/></a>)"},
    {"duplicate_ids.fur",
     groomGraph(std::string(kImport) +
                R"(<scatter1 type="scatter"><id value="1"/><input0 value="1"/></scatter1>)" +
                kGrow)},
    {"text_id.fur",
     groomGraph(std::string(kImport) +
                R"(<scatter1 type="scatter"><id value="two"/><input0 value="1"/></scatter1>)" +
                kGrow)},
    {"negative_id.fur", groomGraph(std::string(kImport) + kScatter + kGrow +
                                   R"(<stray type="width"><id value="-1"/></stray>)")},
    {"dangling_input.fur",
     groomGraph(std::string(kImport) +
                R"(<scatter1 type="scatter"><id value="2"/><input0 value="7"/></scatter1>)" +
                kGrow)},
    {"endless_relax.fur",
     groomGraph(
         std::string(kImport) +
         R"(<scatter1 type="scatter"><id value="2"/><input0 value="1"/><relaxIterations value="2147483647"/></scatter1>)" +
         kGrow)},
    {"nan_direction.fur",
     groomGraph(
         std::string(kImport) + kScatter +
         R"(<grow1 type="grow"><id value="3"/><input0 value="2"/><direction value="0/0"/></grow1>)")},
    {"negative_widths.fur",
     R"(<kobu root="width1"/>)" + std::string(kImport) + kScatter + kGrow +
         R"(<width1 type="width"><id value="4"/><input0 value="3"/><baseWidth value="-1"/><tipWidth value="-2"/><minimumWidth value="-5"/></width1>)"},
    {"huge_expression.fur",
     groomGraph(std::string(kImport) + kScatter +
                R"(<grow1 type="grow"><id value="3"/><input0 value="2"/><lengthMin value="1)" +
                [] {
                    // Builds "+1" 20,000 times; after the leading "1" the value has 1 + 40,000 =
                    // 40,001 characters, the count the expected message gives.
                    std::string terms;
                    for (int i = 0; i < 20000; ++i) {
                        terms += "+1";
                    }
                    return terms;
                }() +
                R"("/></grow1>)")},
    {"deep_expression.fur",
     groomGraph(std::string(kImport) + kScatter +
                R"(<grow1 type="grow"><id value="3"/><input0 value="2"/><lengthMin value=")" +
                std::string(100, '(') + "1" + std::string(100, ')') + R"("/></grow1>)")},
    {"cycle.fur",
     groomGraph(R"(<scatter1 type="scatter"><id value="2"/><input0 value="3"/></scatter1>)" +
                std::string(kGrow))},
};

/// The cache fixtures run through the exporter, with a piece of the message each gives.
const std::map<std::string, std::string> kCacheFixtures = {
    {"not_hdf5.fur", "doesn't appear to be the correct format"},
    {"missing_geo.fur", "the group \"/geo\" is missing"},
    {"node_properties_array.fur", "\"node_properties\" holds 2 values where one is expected"},
    {"array_type.fur", "\"type\" holds 3 values where one is expected"},
    {"missing_sample.fur", "the dataset \"smp1\" is missing"},
    {"text_sample.fur", "\"smp0\" holds neither integers nor floats"},
    {"nan_time.fur", "not a finite number"},
    {"huge_sample_times.fur", "\"sample_times\" declares 1073741824 values but stores only"},
    {"huge_sample.fur", "\"smp0\" declares 3221225472 values but stores only"},
    {"huge_text.fur", "\"node_properties\" declares a text of 2147483648 bytes"},
};

/// Fur files that once made the HDF5 library over-read, hang or allocate gigabytes (found by
/// fuzzing), each with a piece of the message that now refuses it.
const std::map<std::string, std::string> kFuzzFindings = {
    {"hdf5-attribute-message-overread-109be260.fur",
     "the object \"/geo/x\" cannot be read: an attribute message of its object header"},
    {"hdf5-dataset-message-text-overread-752042ef.fur",
     "the object \"/geo/node_properties\" cannot be read: its datatype message is damaged"},
    {"hdf5-global-heap-hang-65a32fd4.fur", "holds free space of no size"},
    {"hdf5-object-header-huge-chunk-30c1223c.fur",
     "the object \"/geo/node_properties\" cannot be read"},
    {"hdf5-root-local-heap-crash-e4e07ffe.fur", "the group \"/\" cannot be read"},
};

// Each test gets a fresh scratch directory holding every input file of every case, built or copied
// before the test body runs.
class MalformedInputs : public ::testing::Test {
protected:
    MalformedInputs() : m_scratch("malformed_inputs") {
        // Each graph goes into a cache beside a quad mesh named "body" with a rest pose, so the
        // import node finds its geometry and only the graph itself is at fault.
        for (const auto& [name, graph] : kGraphFiles) {
            HX::GeoContainer container;
            HX::GeoObject::Ptr body = kobu_test::quadMesh("body");
            kobu_test::addRestPose(*body);
            container.addObject(body);
            container.properties().load_string(graph.c_str());
            EXPECT_TRUE(HX::writeCacheFile(m_scratch.file(name), container));
        }
        for (const auto& entry : kCacheFixtures) {
            fs::copy_file(fs::path(KOBU_FIXTURES_DIR) / "cache" / entry.first,
                          m_scratch.path() / entry.first);
        }
        // The fuzz regressions are reached from the fixtures directory two levels up, and each
        // keeps its original name so the case lists can refer to it.
        for (const auto& entry : kFuzzFindings) {
            fs::copy_file(fs::path(KOBU_FIXTURES_DIR) / ".." / ".." / "fuzz" / "regressions" /
                              "cache_reader" / entry.first,
                          m_scratch.path() / entry.first);
        }
        // Kept apart from kCacheFixtures because these caches read and only their graph is
        // damaged, so they are expected with status 4, not 3.
        for (const char* name : {"not_base64_graph.fur", "bad_xml_graph.fur"}) {
            fs::copy_file(fs::path(KOBU_FIXTURES_DIR) / "cache" / name, m_scratch.path() / name);
        }
        // groom.fur was just written above, so truncated.fur is the first half of a cache that
        // reads.
        const std::string groom = kobu_test::readText(m_scratch.path() / "groom.fur");
        m_scratch.write("empty.fur", "");
        m_scratch.write("truncated.fur", groom.substr(0, groom.size() / 2));
        m_scratch.write("graph.xml", groomGraph(std::string(kImport) + kScatter + kGrow));
        m_scratch.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
        // Gives --guides a single line from (0, 0, 0) to (0, 0, 1) as a guide curve.
        m_scratch.write("curves.obj", "v 0 0 0\nv 0 0 1\nl 1 2\n");
        // The third index of the face lies beyond the range of a 64-bit integer.
        m_scratch.write("big_index.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 99999999999999999999\n");
        // A negative index below -2^32.
        m_scratch.write("big_index_line.obj", "v 0 0 0\nv 0 0 1\nl 1 -4294967297\n");
        // 1e39 lies beyond the largest 32-bit float, about 3.4e38.
        m_scratch.write("lengths.txt", "1 1e39\n");
        ::mkfifo(m_scratch.file("pipe").c_str(), 0644);
        fs::create_directory(m_scratch.path() / "folder");
    }

    // Every entry of the scratch directory but the run's own output files: its name, kind,
    // and the content of regular files.
    std::map<std::string, std::string> snapshot() const {
        // Taken before and after each run so check can tell whether any entry appeared, vanished
        // or changed.
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(m_scratch.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "stdout.txt" || name == "stderr.txt") {
                continue;
            }
            // Only regular files are read; the pipe and the folder compare by their file type
            // number alone, so the pipe is never opened.
            entries[name] = entry.is_regular_file()
                                ? kobu_test::readText(entry.path())
                                : "kind " + std::to_string(int(entry.status().type()));
        }
        return entries;
    }

    // Runs one case and checks how the tool ended, what it printed, and that the scratch directory
    // is unchanged but for an expected out.ply.
    void check(const MalformedCase& c) {
        // The command line only serves SCOPED_TRACE, so every failing expectation below names the
        // case it belongs to.
        std::string line = c.tool == Tool::Fur ? "hxKobuFur" : "hxKobuGenPTC";
        for (const auto& argument : c.arguments) {
            line += " " + argument;
        }
        SCOPED_TRACE(line);
        const auto before = snapshot();
        const auto result = kobu_test::runBoundedTool(
            m_scratch.path(), c.tool == Tool::Fur ? KOBU_HXKOBUFUR : KOBU_HXKOBUGENPTC, c.arguments,
            kobu_test::ToolLimits());
        // Joined so the message may come on either stream.
        const std::string output = result.out + result.err;
        // A signal other than 0 means the tool was killed, for instance by a limit of the run,
        // instead of exiting.
        EXPECT_EQ(result.signal, 0) << output;
        EXPECT_EQ(result.status, c.status) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // An empty wrongMessage is skipped: find("") returns 0 and the expectation would always
        // fail.
        if (*c.wrongMessage) {
            EXPECT_EQ(output.find(c.wrongMessage), std::string::npos) << output;
        }
        auto after = snapshot();
        // A cloud is written where the run got far enough; nothing else may appear.
        if (c.status == 0 || c.status == 4) {
            // erase returns 1 only if out.ply exists, so this both requires the cloud and drops it
            // from the comparison; out.fur is never dropped, so a failed build must not leave one.
            EXPECT_EQ(after.erase("out.ply"), 1u) << "the cloud is written";
        }
        EXPECT_EQ(after, before) << "a file was left behind, removed or changed";
        // Removed so that the next case starts from the same directory as this one.
        fs::remove(m_scratch.path() / "out.ply");
        fs::remove(m_scratch.path() / "out.fur");
    }

    kobu_test::ScratchDirectory m_scratch;
};

TEST_F(MalformedInputs, ExporterCommandLinesAndPaths) {
    // Output paths that name the input, even through "./", or that are not regular files are
    // refused with status 2, as are non-regular inputs and a thread count beyond int range; an
    // output in a missing directory fails later, with status 3.
    const MalformedCase cases[] = {
        {Tool::GenPtc, {"groom.fur", "groom.fur"}, 2, "is the input fur file"},
        {Tool::GenPtc, {"groom.fur", "./groom.fur"}, 2, "is the input fur file"},
        {Tool::GenPtc, {"groom.fur", "pipe"}, 2, "pipe exists and is not a regular file"},
        {Tool::GenPtc, {"groom.fur", "folder"}, 2, "folder exists and is not a regular file"},
        {Tool::GenPtc, {"groom.fur", "/dev/null"}, 2, "/dev/null exists and is not a regular file"},
        {Tool::GenPtc, {"pipe", "out.ply"}, 2, "Input file does not exist"},
        {Tool::GenPtc, {"/dev/zero", "out.ply"}, 2, "Input file does not exist"},
        {Tool::GenPtc, {"groom.fur", "missing/out.ply"}, 3, "missing/out.ply"},
        {Tool::GenPtc, {"--threads", "99999999999", "groom.fur", "out.ply"}, 2, "--threads"},
    };
    for (const MalformedCase& c : cases) {
        check(c);
    }
}

TEST_F(MalformedInputs, UnreadableFurFilesGiveStatus3) {
    // The truncated cache is only required to name the file in its message.
    std::vector<MalformedCase> cases = {
        {Tool::GenPtc,
         {"empty.fur", "out.ply"},
         3,
         "empty.fur doesn't appear to be the correct format"},
        {Tool::GenPtc, {"truncated.fur", "out.ply"}, 3, "truncated.fur"},
    };
    // message.c_str() points into the constant map, so the pointer stays valid while the cases are
    // checked.
    for (const auto& [name, message] : kCacheFixtures) {
        cases.push_back({Tool::GenPtc, {name, "out.ply"}, 3, message.c_str()});
    }
    for (const auto& [name, message] : kFuzzFindings) {
        cases.push_back({Tool::GenPtc, {name, "out.ply"}, 3, message.c_str()});
    }
    for (const MalformedCase& c : cases) {
        check(c);
    }
}

// Caches that read but whose graph cannot be evaluated must end with status 4, each naming its
// fault.
TEST_F(MalformedInputs, DamagedGraphsAreReportedWithStatus4) {
    // The negative id case must be reported as a bad id and its output must hold no "cycle".
    const MalformedCase cases[] = {
        {Tool::GenPtc, {"not_base64_graph.fur", "out.ply"}, 4, "\"node_properties\" is not Base64"},
        {Tool::GenPtc, {"bad_xml_graph.fur", "out.ply"}, 4, "\"node_properties\" is not valid XML"},
        {Tool::GenPtc, {"no_root.fur", "out.ply"}, 4, "The graph names no root node"},
        {Tool::GenPtc,
         {"root_missing.fur", "out.ply"},
         4,
         "The root nothing of the graph is not a node"},
        {Tool::GenPtc, {"root_unknown_type.fur", "out.ply"}, 4, "nosuchtype"},
        {Tool::GenPtc,
         {"duplicate_ids.fur", "out.ply"},
         4,
         "Nodes import1 and scatter1 share the id 1"},
        {Tool::GenPtc, {"text_id.fur", "out.ply"}, 4, "Node scatter1 has the id \"two\""},
        {Tool::GenPtc, {"negative_id.fur", "out.ply"}, 4, "Node stray has the id \"-1\"", "cycle"},
        {Tool::GenPtc, {"cycle.fur", "out.ply"}, 4, "must not form a cycle"},
        {Tool::GenPtc,
         {"dangling_input.fur", "out.ply"},
         4,
         "input 0 is connected to the id 7, which names no node"},
        {Tool::GenPtc,
         {"endless_relax.fur", "out.ply"},
         4,
         "relaxIterations 2147483647 is more than the 1000"},
        {Tool::GenPtc, {"nan_direction.fur", "out.ply"}, 4, "The direction is not a finite vector"},
        {Tool::GenPtc,
         {"huge_expression.fur", "out.ply"},
         4,
         "The expression has 40001 characters; at most 4096"},
        {Tool::GenPtc,
         {"deep_expression.fur", "out.ply"},
         4,
         "The expression nests brackets more than 64 deep"},
        // Negative widths and minimum end at a radius of 0, never below.
        {Tool::GenPtc, {"negative_widths.fur", "out.ply"}, 0, "Wrote"},
    };
    for (const MalformedCase& c : cases) {
        check(c);
    }
    // Only where the runner limits the address space is the run with "-d 2e6" expected to be
    // refused with status 4.
    if (kobu_test::kAddressSpaceLimits) {
        // Within physical memory but beyond the address-space limit of the run.
        check({Tool::GenPtc, {"-d", "2e6", "groom.fur", "out.ply"}, 4, "is too large to allocate"});
    }
}

// Scenes whose evaluation used to end in an empty or unguided cloud with status 0: each must
// name what is wrong and end with status 4.
TEST_F(MalformedInputs, UnusableScenesAreReportedNotExportedEmpty) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Makes a damage function that overwrites point 2 of the given point attribute of "body", the
    // point the expected messages name.
    const auto movePoint = [](const char* attribute, Imath::V3f position) {
        return [=](HX::GeoContainer& scene) {
            scene.getObject("body")->findAttribute<Imath::V3f>(attribute)->writableValues()[2] =
                position;
        };
    };
    // A graph and a damage applied after it is loaded; each scene goes to its own cache file.
    struct Scene {
        const char* file;
        std::string graph;
        std::function<void(HX::GeoContainer&)> damage;
        const char* message;
    };
    const std::string groom = std::string(kImport) + kScatter + kGrow;
    // guide1 takes the grown fibres (id 3) and the strands imported from geometry "g" (id 4),
    // which only the guides scene adds.
    const std::string guided =
        R"(<kobu root="guide1"/>)" + groom +
        R"(<importGuides type="import"><id value="4"/><geometry value="g"/><type value="2"/></importGuides>)"
        R"(<guide1 type="guide"><id value="5"/><input0 value="3"/><input1 value="4"/></guide1>)";
    // NaN in P, infinity in Pref, a coordinate of 3e38 beyond the 1e9 limit, and guide strands
    // stripped of N.
    const Scene scenes[] = {
        {"nan_mesh.fur", groomGraph(groom), movePoint("P", Imath::V3f(nan, 1, 0)),
         "Mesh \"body\" cannot be used as a surface: the position (nan, 1, 0) of point 2 of "
         "\"P\" is not a finite number"},
        {"infinite_rest_mesh.fur", groomGraph(groom), movePoint("Pref", Imath::V3f(1, infinity, 0)),
         "Mesh \"body\" cannot be used as a surface: the position (1, inf, 0) of point 2 of "
         "\"Pref\" is not a finite number"},
        {"huge_mesh.fur", groomGraph(groom), movePoint("P", Imath::V3f(1, 1, 3e38f)),
         "Mesh \"body\" cannot be used as a surface: the position (1, 1, 3e+38) of point 2 of "
         "\"P\" is beyond the largest coordinate, 1e+09"},
        {"guides_without_normals.fur", guided,
         [](HX::GeoContainer& scene) {
             // One upright curve at (0.5, 0.5, 0) over the quad, made a guide set, then its "N"
             // attribute is removed.
             auto guides = kobu_test::StrandsBuilder("g")
                               .curve(kobu_test::uprightCurve(Imath::V3f(0.5f, 0.5f, 0), 3))
                               .guideSet(1, 2, 1)
                               .build();
             guides->removeAttribute("N");
             scene.addObject(guides);
         },
         "Strands \"g\" have no Vector attribute \"N\"; no strand is built."},
    };
    std::vector<MalformedCase> cases;
    for (const Scene& scene : scenes) {
        HX::GeoContainer container;
        HX::GeoObject::Ptr body = kobu_test::quadMesh("body");
        kobu_test::addRestPose(*body);
        container.addObject(body);
        container.properties().load_string(scene.graph.c_str());
        // Applied after the graph is loaded, on the same container with "body" already added.
        scene.damage(container);
        ASSERT_TRUE(HX::writeCacheFile(m_scratch.file(scene.file), container));
        // scene.file and scene.message point to literals, so they stay valid while cases is
        // checked.
        cases.push_back({Tool::GenPtc, {scene.file, "out.ply"}, 4, scene.message});
    }
    for (const MalformedCase& c : cases) {
        check(c);
    }
}

// Malformed arguments to hxKobuFur end with status 2; unreadable, out-of-range or non-regular
// files end with status 3.
TEST_F(MalformedInputs, AuthoringToolInputs) {
    // Ends with "--graph" so that withGraph's first extra argument is the graph file.
    const std::vector<std::string> build{"build", "-o", "out.fur", "--graph"};
    const auto withGraph = [&](const std::vector<std::string>& more) {
        std::vector<std::string> arguments = build;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const MalformedCase cases[] = {
        {Tool::Fur, withGraph({"graph.xml", "--frames", "-2147483648:2147483647"}), 2, "--frames"},
        {Tool::Fur,
         withGraph({"graph.xml", "--guides", "g=curves.obj", "--strand-value",
                    "g:radiusOfInfluence=1e39"}),
         2, "'1e39' is outside the range of a 32-bit float"},
        {Tool::Fur,
         withGraph({"graph.xml", "--guides", "g=curves.obj", "--strand-value",
                    "g:stickToSurface=99999999999"}),
         2, "'99999999999' is outside the range of an integer"},
        {Tool::Fur,
         withGraph(
             {"graph.xml", "--guides", "g=curves.obj", "--strand-float-file", "g:len=lengths.txt"}),
         3, "'1e39' is outside the range of a 32-bit float"},
        {Tool::Fur, withGraph({"graph.xml", "--mesh", "body=big_index.obj"}), 3,
         "big_index.obj: line 4: the index 99999999999999999999 is out of range"},
        {Tool::Fur, withGraph({"graph.xml", "--guides", "g=big_index_line.obj"}), 3,
         "the index -4294967297 is out of range"},
        {Tool::Fur, withGraph({"/dev/zero"}), 3,
         "/dev/zero: the graph XML file is not a regular file"},
        {Tool::Fur, withGraph({"pipe"}), 3, "pipe: the graph XML file is not a regular file"},
        {Tool::Fur, withGraph({"graph.xml", "--mesh", "body=pipe"}), 3,
         "pipe: the OBJ file is not a regular file"},
        {Tool::Fur,
         withGraph(
             {"graph.xml", "--guides", "g=curves.obj", "--strand-float-file", "g:len=/dev/zero"}),
         3, "the values file is not a regular file"},
        {Tool::Fur,
         {"build", "-o", "pipe", "--graph", "graph.xml"},
         3,
         "pipe: exists and is not a regular file"},
        {Tool::Fur,
         {"build", "-o", "graph.xml", "--graph", "graph.xml"},
         3,
         "the output is the input file"},
        {Tool::Fur, {"info", "pipe"}, 3, "pipe is not a regular file"},
        {Tool::Fur, {"graph", "/dev/zero"}, 3, "/dev/zero is not a regular file"},
        {Tool::Fur, {"info", "truncated.fur"}, 3, "truncated.fur"},
        {Tool::Fur, {"graph", "huge_sample_times.fur"}, 3, "declares 1073741824 values"},
    };
    for (const MalformedCase& c : cases) {
        check(c);
    }
}

// A graph nested thousands deep prints in size linear in its own: indentation per level
// would make it quadratic.
TEST_F(MalformedInputs, DeeplyNestedGraphPrintsLinearly) {
    // nested is 5,000 × 3 + 5,000 × 4 = 35,000 characters; even one space of indentation per level
    // would add 0 + 1 + … + 4,999, about 12.5 million.
    constexpr int kDepth = 5000;
    std::string nested;
    for (int i = 0; i < kDepth; ++i) {
        nested += "<a>";
    }
    for (int i = 0; i < kDepth; ++i) {
        nested += "</a>";
    }
    // The nesting follows the kobu element as the graph description.
    m_scratch.write("nested.xml", "<kobu/>" + nested);
    const auto built = kobu_test::runBoundedTool(
        m_scratch.path(), KOBU_HXKOBUFUR, {"build", "-o", "nested.fur", "--graph", "nested.xml"});
    ASSERT_EQ(built.status, 0) << built.err;
    const auto printed =
        kobu_test::runBoundedTool(m_scratch.path(), KOBU_HXKOBUFUR, {"graph", "nested.fur"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // Three opening tags in a row show that nested elements print with nothing between them.
    EXPECT_NE(printed.out.find("<a><a><a>"), std::string::npos);
    // Linear size: the print must stay under 70,000 characters.
    EXPECT_LT(printed.out.size(), 2 * nested.size());
}

}  // namespace
