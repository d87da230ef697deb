/*
 * Tests the hxKobuFur command-line tool from outside. SetUp writes OBJ, graph XML and text
 * fixtures into a scratch directory named after each test. The `run` helper then starts the binary
 * in that directory, so every relative path resolves there, and `readFur` loads the resulting
 * cache back for inspection. The tests cover the build, info, graph and help commands, and a table
 * of bad inputs. In that table, exit status 2 marks a rejected command line, 3 marks a file that
 * cannot be read, written or parsed, and no out.fur may be left behind.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectNear.h"
#include <pugixml.hpp>

#include "ToolRunner.h"
#include "cache/CacheReader.h"
#include "geo/Attribute.h"
#include "geo/GeoContainer.h"

namespace {

using kobu_test::expectNear;

namespace fs = std::filesystem;

// A quad in the plane y = 0 facing +y, with texture coordinates and no normals.
constexpr const char* kPlane = R"(v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 4/4 3/3 2/2
)";

// The same quad two units higher: the current pose of the plane.
constexpr const char* kPlaneMoved = R"(v -1 2 -1
v 1 2 -1
v 1 2 1
v -1 2 1
f 1 4 3 2
)";

// The quad with file normals along +z (so they are not the geometric normal) and no
// texture coordinates.
constexpr const char* kPlaneWithNormals = R"(v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
vn 0 0 1
f 1//1 4//1 3//1 2//1
)";

// Two curves; the second one's first segment leans towards +x.
constexpr const char* kGuides = R"(v 0.5 0.1 0.5
v 0.5 1 0.5
v 0.5 2 0.5
v -0.5 0.2 -0.5
v 0 0.5 -0.5
l 1 2 3
l 4 5
)";

// Three nodes chained by input0 ids, with grow1 as the root. grow1's input1 of -1 links to no
// node. Graph commands and tests read these names and ids back out of the written fur.
constexpr const char* kGraph = R"(<kobu root="grow1" graph_owner="furShape" />
<import1 type="import" graph_type="2"><id type="1" ui="0" value="1" nice="Id" /></import1>
<scatter1 type="scatter" graph_type="1"><id value="2" /><input0 value="1" /></scatter1>
<grow1 type="grow" graph_type="1"><id value="3" /><input0 value="2" /><input1 value="-1" /></grow1>
)";

using kobu_test::RunResult;

class HxKobuFur : public ::testing::Test {
protected:
    // Naming the directory after the test gives each test its own files.
    HxKobuFur()
        : m_scratch("hxkobufur_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // Runs before each test. lengths.txt holds one value per curve in guides.obj, for the
    // --strand-float-file option.
    void SetUp() override {
        m_scratch.write("plane.obj", kPlane);
        m_scratch.write("plane_moved.obj", kPlaneMoved);
        m_scratch.write("plane_normals.obj", kPlaneWithNormals);
        m_scratch.write("guides.obj", kGuides);
        m_scratch.write("groom.xml", kGraph);
        m_scratch.write("lengths.txt", "1.5\n2.5\n");
    }

    // Runs hxKobuFur in the scratch directory with `arguments`.
    RunResult run(const std::vector<std::string>& arguments) const {
        return kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUFUR, arguments);
    }

    // Returns the container even when the read fails. EXPECT records the failure and the later
    // checks run against an empty container.
    HX::GeoContainer::Ptr readFur(const std::string& name) const {
        auto container = std::make_shared<HX::GeoContainer>();
        EXPECT_TRUE(HX::readCacheFile(m_scratch.file(name), container));
        return container;
    }

    kobu_test::ScratchDirectory m_scratch;
};

// Records a failure and returns an empty vector when the object is missing, or when it has no
// attribute of that name and type T.
template <typename T>
std::vector<T> valuesOf(const HX::GeoContainer& container, const std::string& object,
                        const std::string& attribute) {
    const auto found = container.getObject(object);
    const auto values = found ? found->findAttribute<T>(attribute) : nullptr;
    EXPECT_TRUE(values) << object << " has no attribute " << attribute << " of that type";
    return values ? values->values() : std::vector<T>();
}

// ground takes its rest pose from plane.obj and its current pose from plane_moved.obj. The guides
// get two single-value settings, one float for every strand, and one float per strand from
// lengths.txt. Frames 1 to 3 set the variable samples.
const std::vector<std::string> kFullBuild = {"build",
                                             "-o",
                                             "out.fur",
                                             "--graph",
                                             "groom.xml",
                                             "--mesh",
                                             "ground=plane.obj,plane_moved.obj",
                                             "--guides",
                                             "guides=guides.obj",
                                             "--strand-value",
                                             "guides:system_type=1",
                                             "--strand-value",
                                             "guides:radiusOfInfluence=0.25",
                                             "--strand-float",
                                             "guides:density=2",
                                             "--strand-float-file",
                                             "guides:length=lengths.txt",
                                             "--frames",
                                             "1:3"};

TEST_F(HxKobuFur, BuildWritesMeshStrandsGraphAndVariables) {
    const RunResult result = run(kFullBuild);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fur = readFur("out.fur");

    // ground, guides and kobu_variables_internal.
    ASSERT_EQ(fur->objectCount(), 3);
    EXPECT_EQ(fur->getObject(0)->name(), "ground");
    EXPECT_EQ(fur->getObject(0)->type(), HX::Mesh);
    // P comes from the current pose (y = 2) and Pref from the rest pose (y = 0). Index 2 is the
    // OBJ's third vertex, (1, _, 1).
    EXPECT_EQ(valuesOf<Imath::V3f>(*fur, "ground", "P")[2], Imath::V3f(1, 2, 1));
    EXPECT_EQ(valuesOf<Imath::V3f>(*fur, "ground", "Pref")[2], Imath::V3f(1, 0, 1));
    // The face order 1 4 3 2 makes both poses' computed normals point along +y.
    for (const char* normals : {"N", "Nref"}) {
        const auto values = valuesOf<Imath::V3f>(*fur, "ground", normals);
        ASSERT_EQ(values.size(), 4u) << normals;
        for (const auto& normal : values) {
            expectNear(normal, Imath::V3f(0, 1, 0));  // computed: the OBJ has none
        }
    }
    EXPECT_EQ(valuesOf<std::int32_t>(*fur, "ground", "numFaceVertices"),
              std::vector<std::int32_t>{4});
    // The OBJ face 1 4 3 2, converted to zero-based ids.
    EXPECT_EQ(valuesOf<std::int32_t>(*fur, "ground", "vertexId"),
              (std::vector<std::int32_t>{0, 3, 2, 1}));
    // u and v follow the face corners in face order: vt 1, 4, 3, 2 give (0,0), (0,1), (1,1),
    // (1,0).
    EXPECT_EQ(valuesOf<float>(*fur, "ground", "u"), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(valuesOf<float>(*fur, "ground", "v"), (std::vector<float>{0, 1, 1, 0}));

    EXPECT_EQ(fur->getObject(1)->name(), "guides");
    EXPECT_EQ(fur->getObject(1)->type(), HX::Strands);
    // One count per polyline: "l 1 2 3" and "l 4 5".
    EXPECT_EQ(valuesOf<std::int32_t>(*fur, "guides", "numVertices"),
              (std::vector<std::int32_t>{3, 2}));
    EXPECT_EQ(valuesOf<Imath::V3f>(*fur, "guides", "P").size(), 5u);
    const auto guideNormals = valuesOf<Imath::V3f>(*fur, "guides", "N");
    ASSERT_EQ(guideNormals.size(), 2u);
    // With a mesh present, each guide's normal is +y, even for the second guide, whose first
    // segment leans.
    for (const auto& normal : guideNormals) {
        expectNear(normal, Imath::V3f(0, 1, 0));  // the plane's normal, not the curve's lean
    }
    // --strand-value writes a single value. --strand-float repeats its value once per strand, and
    // the file supplies one line per strand.
    EXPECT_EQ(valuesOf<std::int32_t>(*fur, "guides", "system_type"), std::vector<std::int32_t>{1});
    EXPECT_EQ(valuesOf<float>(*fur, "guides", "radiusOfInfluence"), std::vector<float>{0.25f});
    EXPECT_EQ(valuesOf<float>(*fur, "guides", "density"), (std::vector<float>{2, 2}));
    EXPECT_EQ(valuesOf<float>(*fur, "guides", "length"), (std::vector<float>{1.5f, 2.5f}));

    const auto variables = fur->getObject("kobu_variables_internal");
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->type(), HX::NoObject);
    // Both variables are sampled at frames 1, 2 and 3. At 2.5, between samples, the value still
    // equals the time.
    for (const char* name : {"F", "time"}) {
        const auto attribute = variables->findAttribute<float>(name);
        ASSERT_TRUE(attribute) << name;
        EXPECT_EQ(attribute->sampleTimes(), (std::vector<float>{1, 2, 3}));
        for (const float time : {1.0f, 2.5f, 3.0f}) {
            EXPECT_EQ(attribute->valuesAt(time), std::vector<float>{time}) << name << time;
        }
    }
    // The graph XML is carried over into the container's properties.
    EXPECT_STREQ(fur->properties().child("kobu").attribute("root").value(), "grow1");
    EXPECT_TRUE(fur->properties().child("scatter1").child("input0"));
}

// The single pose gives no Pref. The file normals (+z) are kept rather than the geometric +y, and
// with no vt lines all four u and v values are 0.
TEST_F(HxKobuFur, UsesFileNormalsAndZeroTextureCoordinatesWhenTheObjHasThem) {
    const RunResult result = run(
        {"build", "-o", "out.fur", "--graph", "groom.xml", "--mesh", "ground=plane_normals.obj"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fur = readFur("out.fur");
    for (const auto& normal : valuesOf<Imath::V3f>(*fur, "ground", "N")) {
        expectNear(normal, Imath::V3f(0, 0, 1));
    }
    EXPECT_FALSE(fur->getObject("ground")->hasAttribute("Pref"));
    EXPECT_EQ(valuesOf<float>(*fur, "ground", "u"), std::vector<float>(4, 0.0f));
    EXPECT_EQ(valuesOf<float>(*fur, "ground", "v"), std::vector<float>(4, 0.0f));
}

// Without a mesh, each guide's normal is its first segment's direction. For the second guide, (0,
// 0.5, -0.5) - (-0.5, 0.2, -0.5) = (0.5, 0.3, 0), which is then normalised.
TEST_F(HxKobuFur, GuideNormalsFollowTheFirstSegmentWithoutMeshes) {
    const RunResult result =
        run({"build", "-o", "out.fur", "--graph", "groom.xml", "--guides", "guides=guides.obj"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fur = readFur("out.fur");
    const auto normals = valuesOf<Imath::V3f>(*fur, "guides", "N");
    ASSERT_EQ(normals.size(), 2u);
    expectNear(normals[0], Imath::V3f(0, 1, 0));
    expectNear(normals[1], Imath::V3f(0.5f, 0.3f, 0).normalized());
    // Without --frames the variables are sampled at frame 1 only.
    const auto frame = fur->getObject("kobu_variables_internal")->findAttribute<float>("F");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sampleTimes(), std::vector<float>{1});
}

// Checks substrings rather than the whole report. "P ... 4 elements" is the ground mesh and
// "numVertices ... 2 elements" is the guides. The graph lines show input0 ids resolved to node
// names.
TEST_F(HxKobuFur, InfoListsObjectsAttributesAndGraph) {
    ASSERT_EQ(run(kFullBuild).status, 0);
    const RunResult result = run({"info", "out.fur"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* expected : {
             "Objects: 3\n",
             "  [0] ground: Mesh, identifier ",
             "  [1] guides: Strands, identifier ",
             "  [2] kobu_variables_internal: None, identifier ",
             "      P                Vector  static   4 elements\n",
             "      numVertices        Int     static   2 elements\n",
             "      F         Float   sampled  1 element at 3 times: 1, 2, 3\n",
             "Graph: 3 nodes, root \"grow1\"\n",
             "  import1 (import)\n",
             "  scatter1 (scatter), input0 <- import1\n",
             "  grow1 (grow), input0 <- scatter1\n",
         }) {
        EXPECT_NE(result.out.find(expected), std::string::npos)
            << "missing: " << expected << "\nin:\n"
            << result.out;
    }
}

// The graph command's output must parse as XML, with grow1's input0 still naming scatter1's id, 2.
TEST_F(HxKobuFur, GraphPrintsTheGraphXml) {
    ASSERT_EQ(run(kFullBuild).status, 0);
    const RunResult result = run({"graph", "out.fur"});
    ASSERT_EQ(result.status, 0) << result.err;
    pugi::xml_document graph;
    ASSERT_TRUE(graph.load_string(result.out.c_str())) << result.out;
    EXPECT_STREQ(graph.child("grow1").attribute("type").value(), "grow");
    EXPECT_STREQ(graph.child("grow1").child("input0").attribute("value").value(), "2");
}

// All three spellings must exit with 0 and print the usage, the options list and the exit-status
// legend.
TEST_F(HxKobuFur, HelpPrintsUsageAndExitStatuses) {
    for (const char* help : {"help", "--help", "-h"}) {
        const RunResult result = run({help});
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_NE(result.out.find("Usage:"), std::string::npos) << help;
        EXPECT_NE(result.out.find("--strand-float-file"), std::string::npos) << help;
        EXPECT_NE(result.out.find("Exit status: 0 success; 2 command line rejected; 3 "),
                  std::string::npos)
            << help;
    }
}

// One invocation, with the exit status it must return.
struct FailureCase {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // part of the error the run must print
};

// triangle.obj's topology differs from plane.obj's, and bad_index.obj's face names vertex 9 of 3.
// broken.xml has an unclosed tag, short.txt has one value for two strands, and words.txt has a
// non-number.
TEST_F(HxKobuFur, RejectsBadCommandLinesAndInputsWithClearErrors) {
    m_scratch.write("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
    m_scratch.write("bad_index.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 9\n");
    m_scratch.write("broken.xml", "<kobu root=\"grow1\"><unclosed></kobu>");
    m_scratch.write("short.txt", "1.5\n");
    m_scratch.write("words.txt", "1.5 tall\n");
    const std::vector<std::string> build = {"build", "-o", "out.fur", "--graph", "groom.xml"};
    // Appends to a build that would otherwise succeed, so only the extra arguments can cause the
    // failure.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = build;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    // Status 2 cases fail on the arguments alone. Status 3 cases fail on reading an input or
    // creating the output.
    const FailureCase cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {with({"--bogus"}), 2, "unrecognised option '--bogus'"},
        {with({"--grap", "groom.xml"}), 2, "unrecognised option '--grap'"},
        {{"build", "--graph", "groom.xml"}, 2, "--output is required"},
        {with({"--frames", "5:1"}), 2, "the first frame comes after the last"},
        {with({"--frames", "1-5"}), 2, "--frames expects A:B, not '1-5'"},
        {with({"--mesh", "plane.obj"}), 2, "--mesh expects NAME=REST.obj[,CURRENT.obj]"},
        {with({"--guides", "g=guides.obj", "--strand-value", "g:colour=1"}), 2,
         "unknown key 'colour'"},
        {with({"--strand-value", "other:system_type=1"}), 2,
         "names 'other', which no --guides defines"},
        {with({"--guides", "g=guides.obj", "--strand-value", "g:system_type=x"}), 2,
         "the value of system_type must be an integer; 'x' is not an integer"},
        {with({"--guides", "g=guides.obj", "--strand-float", "g:P=1"}), 2,
         "'P' is not free for a per-strand attribute"},
        {with({"--mesh", "a=plane.obj", "--guides", "a=guides.obj"}), 2,
         "the object name 'a' is used more than once"},
        {{"info"}, 2, "a fur file to read is required"},
        {{"info", "a.fur", "b.fur"}, 2, "too many positional options"},
        {with({"--mesh", "ground=missing.obj"}), 3, "missing.obj: the OBJ file cannot be read"},
        {with({"--mesh", "ground=guides.obj"}), 3, "guides.obj: has no polygons (f elements)"},
        {with({"--mesh", "ground=bad_index.obj"}), 3,
         "bad_index.obj: an element refers to a vertex"},
        {with({"--mesh", "ground=plane.obj,triangle.obj"}), 3,
         "triangle.obj: the current pose of the mesh \"ground\" does not have the vertices and "
         "polygons of its rest pose plane.obj"},
        {with({"--guides", "g=plane.obj"}), 3, "plane.obj: has no polylines (l elements)"},
        {{"build", "-o", "out.fur", "--graph", "broken.xml"},
         3,
         "broken.xml: the graph is not valid XML"},
        {{"build", "-o", "out.fur", "--graph", "missing.xml"},
         3,
         "missing.xml: the graph XML file cannot be read"},
        {with({"--guides", "g=guides.obj", "--strand-float-file", "g:length=short.txt"}), 3,
         "short.txt: holds 1 values for 2 strands"},
        {with({"--guides", "g=guides.obj", "--strand-float-file", "g:length=words.txt"}), 3,
         "words.txt: 'tall' is not a number"},
        {{"build", "-o", "no_such_dir/out.fur", "--graph", "groom.xml"},
         3,
         "no_such_dir/out.fur: cannot create a temporary file beside it"},
        {{"info", "missing.fur"}, 3, "missing.fur doesn't exist!"},
        {{"graph", "groom.xml"}, 3, "groom.xml doesn't appear to be the correct format!"},
    };
    for (const auto& c : cases) {
        // The joined arguments serve only to label failure messages.
        std::string command;
        for (const auto& argument : c.arguments) {
            command += argument + " ";
        }
        // Each case must return its status and print its message on stderr.
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << command << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << command << "\nexpected: " << c.message << "\ngot: " << result.err;
        // The scratch directory is shared by all the cases, so this also catches an out.fur left
        // behind by an earlier case.
        EXPECT_FALSE(fs::exists(m_scratch.file("out.fur"))) << command;
    }
}

}  // namespace
