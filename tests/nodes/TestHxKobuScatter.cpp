/*
 * Tests the scatter node, which turns mesh surfaces into particle objects named scatter_ plus the
 * mesh name. The scatter helper writes graph XML that feeds a mesh source into a scatter node. It
 * can route the mesh through a texture record node and add a groom import on input 1. It then
 * evaluates the graph through an application context that holds a density global. createNode
 * resolves the two test-only node types before falling back to the real factory. The tests cover
 * candidate counts, output attributes, determinism, source selection, groom, face set and texture
 * density, relaxing, attribute transfer and error reporting.
 */
#include "nodes/hxKobuScatter.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <tbb/global_control.h>

#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeType.h"
#include "engine/hxKobuTextureData.h"
#include "image/Texture.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

using Imath::V3f;

/// Registers a texture record on its input's data, as a Texture node does for meshes.
class TextureRecordNode : public hxKobuNode {
public:
    // Unless the graph overrides them, the record targets "density" with channel mask 0 and the
    // coordinates $s and $t.
    void declareParameters() override {
        m_fileName = addStringParameter("file_name", "", "File");
        m_attribute = addStringParameter("attribute", "density", "Attribute");
        m_channels = addIntParameter("channels", 0, "Channels");
        m_uCoord = addStringParameter("uCoord", "$s", "U");
        m_vCoord = addStringParameter("vCoord", "$t", "V");
    }
    void buildOutput() override {
        auto record = std::make_shared<hxKobuTextureData>();
        // A missing file must not raise an error here: the missing.png case expects no points and
        // an empty error text.
        record->texture = std::make_shared<HX::Texture>(value(m_fileName), nullptr);
        record->channels = value(m_channels);
        record->uExpression = value(m_uCoord);
        record->vExpression = value(m_vCoord);
        // The record is keyed by attribute name; the "other" case expects all points, so a record
        // under another name leaves the scatter density alone.
        output()->setTexture(value(m_attribute), record);
    }

private:
    hxKobuStringParameter m_fileName;
    hxKobuStringParameter m_attribute;
    hxKobuIntParameter m_channels;
    hxKobuStringParameter m_uCoord;
    hxKobuStringParameter m_vCoord;
};

/// Outputs a quad mesh named "loose" that the graph's scene does not know.
class LooseMeshNode : public hxKobuNode {
public:
    // The mesh is made by this node rather than taken from the scene, so the scatter node finds no
    // prepared surface for it.
    void buildOutput() override { output()->addObject(kobu_test::quadMesh("loose")); }
};

// Test-only types are matched first and every other name goes to the real factory, so one graph
// can mix both.
std::shared_ptr<hxKobuNode> createNode(const std::string& typeName) {
    // clang-format off
    static const hxKobuNodeType kTypes[] = {
        {"texturerecord", modifierNode().inputs(1, 1).buildsWholeOutput(), makeNode<TextureRecordNode>},
        {"loosemesh", generatorNode().createsOutput().buildsWholeOutput(), makeNode<LooseMeshNode>},
    };
    // clang-format on
    for (const hxKobuNodeType& type : kTypes) {
        if (typeName == type.name) {
            return type.create();
        }
    }
    return createKobuNode(typeName);
}

/// How a scatter graph is wired: the meshes imported into input 0 (through a texture record
/// node when `textureNode` holds its parameters), a groom imported into input 1 when
/// `withGroom`, and the graph density global.
struct Wiring {
    // Geometry pattern for the mesh source; "*" selects every scene mesh.
    std::string meshes = "*";
    bool withGroom = false;
    std::string textureNode;
    // Node type of id 1; "loosemesh" swaps the import for a node that emits a mesh unknown to the
    // scene.
    std::string meshSource = "import";
    // Set on the application context; it scales the candidate count unless the node locks its
    // density.
    float densityGlobal = 1.0f;
};

struct ScatterRun {
    hxKobuGraph::Ptr graph;
    hxKobuData::Ptr result;
};

/// Evaluates a graph whose root is a scatter node with `parameters` (XML parameter elements)
/// over the scene `objects`.
ScatterRun scatter(const std::string& parameters, const std::vector<HX::GeoObject::Ptr>& objects,
                   const Wiring& wiring = Wiring()) {
    // Node ids: 1 is the mesh source, 4 the texture record, 3 the groom and 2 the scatter node;
    // each inputN value names an id.
    std::ostringstream xml;
    xml << "<kobu root=\"scatter\"/>"
        << "<imp type=\"" << wiring.meshSource << "\"><id value=\"1\"/><geometry value=\""
        << wiring.meshes << "\"/></imp>";
    int meshInput = 1;
    if (!wiring.textureNode.empty()) {
        xml << "<tex type=\"texturerecord\"><id value=\"4\"/><input0 value=\"1\"/>"
            << wiring.textureNode << "</tex>";
        // With a texture record in between, the scatter node reads the record's output instead of
        // the import's.
        meshInput = 4;
    }
    if (wiring.withGroom) {
        xml << "<groom type=\"import\"><id value=\"3\"/><geometry value=\"groom\"/><type "
               "value=\"1\"/></groom>";
    }
    xml << "<scatter type=\"scatter\"><id value=\"2\"/><input0 value=\"" << meshInput << "\"/>"
        << (wiring.withGroom ? "<input1 value=\"3\"/>" : "") << parameters << "</scatter>";

    ScatterRun run;
    // createNode serves as the graph's node factory, so the test-only types resolve.
    run.graph = std::make_shared<hxKobuGraph>(createNode);
    run.graph->properties().load_string(xml.str().c_str());
    for (const auto& object : objects) {
        run.graph->addObject(object);
    }
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->setDensityMultiplier(wiring.densityGlobal);
    // The graph is attached to the context before it is evaluated at time 0.
    context->attach(run.graph);
    run.result = context->evaluate(run.graph, 0.0f, false);
    return run;
}

std::string param(const std::string& name, const std::string& value) {
    return "<" + name + " value=\"" + value + "\"/>";
}

template <typename T>
std::vector<T> values(const hxKobuData::Ptr& data, const std::string& object,
                      const std::string& name) {
    // A missing link anywhere (no data, no object, or no attribute of type T) gives an empty
    // vector, so a zero count compares directly.
    const auto found = data ? data->getObject(object) : nullptr;
    const auto attribute = found ? found->findAttribute<T>(name) : nullptr;
    return attribute ? attribute->values() : std::vector<T>();
}

// The default name is the output made from a mesh named quad.
std::size_t pointCount(const ScatterRun& run, const std::string& object = "scatter_quad") {
    return values<V3f>(run.result, object, "P").size();
}

/// Two unit squares side by side in z = 0 sharing the edge x = 1 (faces 0 and 1, x in [0, 2],
/// texture coordinates x and y), with an Int face set "left" holding face 0.
HX::GeoObject::Ptr twoSquares() {
    kobu_test::MeshData data;
    for (int k = 0; k < 6; ++k) {
        // k % 3 and k / 3 lay out a 3 × 2 grid: vertices 0–2 at y = 0 and 3–5 at y = 1, with x
        // running from 0 to 2.
        data.positions.emplace_back(static_cast<float>(k % 3), static_cast<float>(k / 3), 0.0f);
        data.normals.emplace_back(0.0f, 0.0f, 1.0f);
    }
    data.faceSizes = {4, 4};
    // Face 0 is vertices 0,1,4,3 (x in [0, 1]) and face 1 is 1,2,5,4; they share vertices 1 and 4.
    data.vertexIds = {0, 1, 4, 3, 1, 2, 5, 4};
    for (const std::int32_t id : data.vertexIds) {
        // Texture coordinates are per face-vertex and copied from the vertex's x and y, so u and v
        // get 8 values each.
        data.u.push_back(data.positions[static_cast<std::size_t>(id)].x);
        data.v.push_back(data.positions[static_cast<std::size_t>(id)].y);
    }
    auto mesh = kobu_test::makeMesh("quad", data);
    // One value, face 0; setting the face-set kind lets the scatter node find it by the name
    // "left".
    auto faceSet = mesh->createAttribute<std::int32_t>("left", 1, HX::Static);
    faceSet->writableValues()[0] = 0;
    faceSet->setFaceSetKind(1);
    return mesh;
}

/// A groom of 3 × 3 upright strands of length 2 over the unit square, with a per-strand
/// "half" of 0.5.
HX::GeoObject::Ptr groom() {
    kobu_test::StrandsBuilder builder("groom");
    for (int i = 0; i < 9; ++i) {
        // Roots at 0, 0.5 and 1 in both x and y, so they cover the unit square on a regular grid.
        const V3f root(0.5f * static_cast<float>(i % 3), 0.5f * static_cast<float>(i / 3), 0.0f);
        builder.curve(kobu_test::uprightCurve(root, 2, 2.0f));
    }
    return builder.values("half", std::vector<float>(9, 0.5f)).build();
}

TEST(hxKobuScatter, DensityOneKeepsEveryCandidateOnTheSurface) {
    auto quad = kobu_test::quadMesh();
    Imath::M44f placement;
    // The mesh sits at x = 5 in the world, yet P stays in the unit square: points are in object
    // space and the placement goes on the particle object.
    placement.setTranslation(V3f(5, 0, 0));
    quad->setWorldMatrix(placement);
    const ScatterRun run = scatter(param("densityMultiplier", "100"), {quad});
    EXPECT_EQ(run.graph->errorText(), "");
    const auto particles = run.result->getObject("scatter_quad");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->type(), HX::Particles);
    EXPECT_EQ(particles->getMetaData("source_object", ""), "quad");
    EXPECT_EQ(particles->worldMatrix(), placement)
        << "the scene mesh's placement, not the import's";
    // No seed parameter is given, so this is the node's default seed copied into the graph's seed
    // property.
    EXPECT_EQ(run.graph->intProperty("seed", 0), 1976) << "the node's seed becomes the graph's";

    const auto p = values<V3f>(run.result, "scatter_quad", "P");
    const auto ids = values<float>(run.result, "scatter_quad", "id");
    const auto s = values<float>(run.result, "scatter_quad", "s");
    const auto t = values<float>(run.result, "scatter_quad", "t");
    const auto rotations = values<float>(run.result, "scatter_quad", "motion_rotation");
    // Area 1 × multiplier 100 × density 1 gives 100 candidates, all kept; rotations hold 9 floats
    // (one 3 × 3 matrix) per point.
    ASSERT_EQ(p.size(), 100u);
    ASSERT_EQ(rotations.size(), 900u);
    EXPECT_EQ(values<V3f>(run.result, "scatter_quad", "Pref"), p);
    EXPECT_EQ(values<V3f>(run.result, "scatter_quad", "N"), std::vector<V3f>(100, V3f(0, 0, 1)));
    EXPECT_EQ(values<V3f>(run.result, "scatter_quad", "Nref"), std::vector<V3f>(100, V3f(0, 0, 1)));
    EXPECT_EQ(values<float>(run.result, "scatter_quad", "faceindex"),
              std::vector<float>(100, 0.0f));
    EXPECT_EQ(values<V3f>(run.result, "scatter_quad", "motion_offset"),
              std::vector<V3f>(100, V3f(0)));
    for (std::size_t j = 0; j < p.size(); ++j) {
        EXPECT_EQ(ids[j], static_cast<float>(j));
        EXPECT_TRUE(p[j].x >= 0 && p[j].x <= 1 && p[j].y >= 0 && p[j].y <= 1 && p[j].z == 0)
            << p[j];
        EXPECT_NEAR(s[j], p[j].x, 1e-6);  // the quad's texture coordinates are its x and y
        EXPECT_NEAR(t[j], p[j].y, 1e-6);
        for (int e = 0; e < 9; ++e) {
            // In a row-major 3 × 3 matrix, indices 0, 4 and 8 are the diagonal, so this checks for
            // the identity rotation.
            EXPECT_NEAR(rotations[9 * j + e], e % 4 == 0 ? 1.0f : 0.0f, 1e-6);
        }
    }
    for (const char* internal : {"motion_offset", "motion_rotation", "faceindex"}) {
        EXPECT_TRUE(particles->getAttribute(internal)->isInternal()) << internal;
    }
    EXPECT_FALSE(particles->getAttribute("P")->isInternal());
}

TEST(hxKobuScatter, CandidateCountFollowsMultipliersAndDensity) {
    struct Case {
        const char* multiplier;
        const char* density;
        bool lockDensity;
        float densityGlobal;
        std::size_t points;
    };
    // The count is area × multiplier × density × global, and a locked density ignores the global:
    // 100 × 0.5 gives 50, while the locked case stays at 100. A density of zero or below, a
    // negative multiplier, a multiplier of 0.5 (under one candidate on area 1) and a negative
    // global all give no points.
    const Case cases[] = {
        {"100", "1", false, 1.0f, 100}, {"100", "0", false, 1.0f, 0},
        {"100", "-1", false, 1.0f, 0},  {"-5", "1", false, 1.0f, 0},
        {"100", "1", false, 0.5f, 50},  {"100", "1", true, 0.5f, 100},
        {"0.5", "1", false, 1.0f, 0},   {"100", "1", false, -2.0f, 0},
    };
    for (const Case& c : cases) {
        Wiring wiring;
        wiring.densityGlobal = c.densityGlobal;
        const ScatterRun run =
            scatter(param("densityMultiplier", c.multiplier) + param("density", c.density) +
                        param("lockDensity", c.lockDensity ? "1" : "0"),
                    {kobu_test::quadMesh()}, wiring);
        EXPECT_EQ(run.graph->errorText(), "");
        EXPECT_EQ(pointCount(run), c.points)
            << c.multiplier << " " << c.density << " " << c.densityGlobal;
    }
}

TEST(hxKobuScatter, SettingsSeeTheGraphVariablesAndUnreadableOnesAreErrors) {
    auto variables =
        std::make_shared<HX::GeoObject>(hxKobuGraph::kVariablesObjectName, HX::NoObject);
    variables->createAttribute<float>("F", 1, HX::Static)->writableValues()[0] = 10.0f;
    const ScatterRun run =
        scatter(param("densityMultiplier", "10 * $F"), {kobu_test::quadMesh(), variables});
    EXPECT_EQ(run.graph->errorText(), "");
    EXPECT_EQ(pointCount(run), 100u);

    // A parameter that names an unknown variable is a node error and leaves no output.
    const ScatterRun unknown = scatter(param("seed", "$nosuch"), {kobu_test::quadMesh()});
    EXPECT_NE(unknown.graph->errorText().find(
                  "Error evaluating Seed parameter - No variable named 'nosuch'"),
              std::string::npos)
        << unknown.graph->errorText();
    EXPECT_EQ(pointCount(unknown), 0u);
}

TEST(hxKobuScatter, PartialDensityKeepsASubsetOfTheSameCandidates) {
    // The full run has 400 candidates. Density 0.5 keeps roughly half of them, hence the window of
    // 140 to 260. The kept ids are ascending indices into the full set.
    const ScatterRun all = scatter(param("densityMultiplier", "400"), {kobu_test::quadMesh()});
    const ScatterRun half = scatter(param("densityMultiplier", "400") + param("density", "0.5"),
                                    {kobu_test::quadMesh()});
    const auto allPoints = values<V3f>(all.result, "scatter_quad", "P");
    const auto halfPoints = values<V3f>(half.result, "scatter_quad", "P");
    const auto halfIds = values<float>(half.result, "scatter_quad", "id");
    ASSERT_GT(halfIds.size(), 140u);
    ASSERT_LT(halfIds.size(), 260u);
    EXPECT_TRUE(std::is_sorted(halfIds.begin(), halfIds.end()));
    for (std::size_t j = 0; j < halfIds.size(); ++j) {
        // Equal ids mean equal positions: thinning neither moves nor reorders candidates.
        EXPECT_EQ(halfPoints[j], allPoints[static_cast<std::size_t>(halfIds[j])]);
    }
}

TEST(hxKobuScatter, RaisingTheMultiplierAppendsCandidates) {
    // The candidates form one sequence, so at 80 the first points must equal all 50 points of the
    // lower setting.
    const ScatterRun fewer =
        scatter(param("densityMultiplier", "50"), {kobu_test::uvSphereMesh(6, 8)}, Wiring());
    const ScatterRun more =
        scatter(param("densityMultiplier", "80"), {kobu_test::uvSphereMesh(6, 8)}, Wiring());
    const auto first = values<V3f>(fewer.result, "scatter_sphere", "P");
    const auto second = values<V3f>(more.result, "scatter_sphere", "P");
    ASSERT_FALSE(first.empty());
    ASSERT_GT(second.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
}

TEST(hxKobuScatter, SameResultOnOneThreadAndOnAllAndPerSeed) {
    const std::string parameters =
        param("densityMultiplier", "300") + param("density", "0.7") + param("relaxIterations", "2");
    const auto points = [&parameters](const std::string& extra) {
        const ScatterRun run = scatter(parameters + extra, {kobu_test::uvSphereMesh(12, 16)});
        return std::make_pair(values<V3f>(run.result, "scatter_sphere", "P"),
                              values<float>(run.result, "scatter_sphere", "s"));
    };
    decltype(points("")) serial;
    {
        // global_control caps TBB at one thread only while it exists, hence the inner scope.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = points("");
    }
    ASSERT_GT(serial.first.size(), 500u);
    // An all-threads run must match the serial one exactly, while a different seed must change the
    // points.
    EXPECT_EQ(points(""), serial);
    EXPECT_NE(points(param("seed", "7")).first, serial.first);
}

TEST(hxKobuScatter, FirstScattersOnlyTheFirstMeshAndAllEveryMesh) {
    const std::vector<HX::GeoObject::Ptr> scene = {kobu_test::quadMesh("a"),
                                                   kobu_test::pentagonMesh("b")};
    // By default only the first mesh is scattered; sourceObjects 1 scatters every mesh.
    const ScatterRun first = scatter(param("densityMultiplier", "20"), scene);
    EXPECT_EQ(first.result->objectCount(), 1);
    EXPECT_EQ(pointCount(first, "scatter_a"), 20u);

    const ScatterRun all =
        scatter(param("densityMultiplier", "20") + param("sourceObjects", "1"), scene);
    EXPECT_EQ(all.result->objectCount(), 2);
    EXPECT_EQ(pointCount(all, "scatter_a"), 20u);
    // The pentagon of radius 1 has area 2.5·sin(72°) ≈ 2.378.
    EXPECT_EQ(pointCount(all, "scatter_b"), 47u);
}

TEST(hxKobuScatter, GroomAttributeModulatesTheDensity) {
    Wiring wiring;
    wiring.withGroom = true;
    const std::vector<HX::GeoObject::Ptr> scene = {kobu_test::quadMesh(), groom()};

    // Lengths of 2 double the candidates (m = 2) and give every one weight 1/2 · 2.
    const ScatterRun lengths = scatter(
        param("densityMultiplier", "100") + param("groomAttribute", "length"), scene, wiring);
    EXPECT_EQ(lengths.graph->errorText(), "");
    // Multiplier 100 × length 2 gives 200 candidates.
    EXPECT_EQ(pointCount(lengths), 200u);

    const ScatterRun half =
        scatter(param("densityMultiplier", "400") + param("groomAttribute", "half"), scene, wiring);
    EXPECT_GT(pointCount(half), 140u);
    EXPECT_LT(pointCount(half), 260u);

    const ScatterRun missing = scatter(param("groomAttribute", "thickness"), scene, wiring);
    // Asking for a groom attribute the groom lacks is a node error and gives no output.
    EXPECT_EQ(missing.graph->errorText(),
              "( scatter in None ) Input groom is missing the required attribute.\n");
    EXPECT_EQ(missing.result->objectCount(), 0);
}

TEST(hxKobuScatter, FaceSetRestrictsScatteringAndRelaxing) {
    // Both values of relaxObeyFaceSet are run; either way, only the face set's area sets the
    // candidate count.
    for (const char* obey : {"0", "1"}) {
        const ScatterRun run =
            scatter(param("densityMultiplier", "300") + param("faceSet", "left") +
                        param("relaxIterations", "3") + param("relaxObeyFaceSet", obey),
                    {twoSquares()});
        const auto faces = values<float>(run.result, "scatter_quad", "faceindex");
        // Face 0 has area 1, so multiplier 300 gives 300 points.
        ASSERT_EQ(faces.size(), 300u) << "the count follows the face set's area";
        const bool stayed =
            std::all_of(faces.begin(), faces.end(), [](float face) { return face == 0.0f; });
        // Relaxed freely, points at the shared edge are pushed across it.
        EXPECT_EQ(stayed, obey == std::string("1"));
    }
    // An unknown face set name is an error rather than a fallback to the whole mesh.
    const ScatterRun missing = scatter(param("faceSet", "right"), {twoSquares()});
    EXPECT_EQ(missing.graph->errorText(), "( scatter in None ) Face set not found!\n");
    EXPECT_EQ(missing.result->objectCount(), 0);
}

/// The smallest distance between two of the points.
float closestPair(const std::vector<V3f>& points) {
    // A brute-force O(n²) scan is enough for the 200 points used here.
    float closest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            closest = std::min(closest, (points[i] - points[j]).length());
        }
    }
    return closest;
}

TEST(hxKobuScatter, RelaxSpreadsPointsAndKeepsThemOnTheSurface) {
    const ScatterRun sampled = scatter(param("densityMultiplier", "200"), {kobu_test::quadMesh()});
    const ScatterRun relaxed = scatter(
        param("densityMultiplier", "200") + param("relaxIterations", "4"), {kobu_test::quadMesh()});
    const auto before = values<V3f>(sampled.result, "scatter_quad", "P");
    const auto after = values<V3f>(relaxed.result, "scatter_quad", "P");
    const auto s = values<float>(relaxed.result, "scatter_quad", "s");
    ASSERT_EQ(after.size(), before.size());
    // Four iterations must at least double the closest spacing of the random points while keeping
    // their count.
    EXPECT_GT(closestPair(after), 2.0f * closestPair(before));
    EXPECT_EQ(values<V3f>(relaxed.result, "scatter_quad", "Pref"), after);
    for (std::size_t j = 0; j < after.size(); ++j) {
        EXPECT_TRUE(after[j].x >= 0 && after[j].x <= 1 && after[j].y >= 0 && after[j].y <= 1 &&
                    after[j].z == 0);
        EXPECT_NEAR(s[j], after[j].x, 1e-6) << "texture coordinates follow the moved point";
    }
}

TEST(hxKobuScatter, TransfersPrefixedMeshAttributesByTheirSecondNamePiece) {
    auto mesh = twoSquares();
    std::vector<float> x;
    std::vector<V3f> positions = mesh->findAttribute<V3f>("P")->values();
    for (const V3f& p : positions) {
        x.push_back(p.x);
    }
    // Per-vertex values equal to each vertex's x, so the value carried to each point must equal
    // that point's x.
    mesh->createAttribute<float>("kobuAttribute_height", 0, HX::Static)->writableValues() = x;
    // The transfer must appear as "rest" and never as "pose".
    mesh->createAttribute<V3f>("kobuAttribute__rest_pose", 0, HX::Static)->writableValues() =
        positions;
    // With no separator after the prefix, nothing is transferred.
    mesh->createAttribute<float>("kobuAttributeplain", 0, HX::Static)->writableValues() = x;
    // The name's second piece is P, and the particles keep their own P rather than this one.
    mesh->createAttribute<float>("kobuAttribute_P", 0, HX::Static)->writableValues() = x;
    // One value for six vertices is too short, so no "short" attribute appears.
    mesh->createAttribute<float>("kobuAttribute_short", 0, HX::Static)->writableValues() = {1.0f};

    const ScatterRun run = scatter(param("densityMultiplier", "20"), {mesh});
    const auto particles = run.result->getObject("scatter_quad");
    ASSERT_NE(particles, nullptr);
    const auto p = values<V3f>(run.result, "scatter_quad", "P");
    const auto height = values<float>(run.result, "scatter_quad", "height");
    const auto rest = values<V3f>(run.result, "scatter_quad", "rest");
    // Two unit squares give area 2, and multiplier 20 gives 40 points.
    ASSERT_EQ(p.size(), 40u);
    ASSERT_EQ(height.size(), p.size());
    ASSERT_EQ(rest.size(), p.size());
    for (std::size_t j = 0; j < p.size(); ++j) {
        EXPECT_NEAR(height[j], p[j].x, 1e-6);
        EXPECT_NEAR((rest[j] - p[j]).length(), 0.0f, 1e-6);
    }
    for (const char* absent : {"plain", "kobuAttributeplain", "short", "pose"}) {
        EXPECT_FALSE(particles->hasAttribute(absent)) << absent;
    }
    EXPECT_NE(particles->findAttribute<V3f>("P"), nullptr)
        << "a transfer never replaces the particles' own";
}

/// A scratch directory holding a 2 × 1 PNG: a red left pixel, a black right one, both opaque.
class RedLeftTexture {
public:
    RedLeftTexture()
        : m_directory(boost::filesystem::temp_directory_path() /
                      boost::filesystem::unique_path("kobu-scatter-%%%%-%%%%")) {
        boost::filesystem::create_directories(m_directory);
        // RGBA bytes per pixel: the left pixel is 255,0,0,255 and the right one is 0,0,0,255.
        const std::vector<unsigned char> pixels = {255, 0, 0, 255, 0, 0, 0, 255};
        EXPECT_EQ(lodepng::encode(path(), pixels, 2, 1), 0u);
    }
    ~RedLeftTexture() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_directory, ignored);
    }
    std::string path() const { return (m_directory / "left.png").string(); }

private:
    boost::filesystem::path m_directory;
};

TEST(hxKobuScatter, TextureChannelModulatesTheDensity) {
    const RedLeftTexture texture;
    struct Case {
        const char* file;
        int channels;
        const char* uCoord;
        const char* attribute;
        const char* expected;  // "all", "left" or "none"
    };
    // Red and RGB read 1 on the left half and 0 on the right. Green reads 0 everywhere and Alpha
    // reads 1 everywhere. A missing file keeps no points, and a record on another attribute leaves
    // the density untouched.
    const Case cases[] = {
        {"left.png", hxKobuTextureData::Red, "$s", "density", "left"},
        {"left.png", hxKobuTextureData::RGB, "$s", "density", "left"},
        {"left.png", hxKobuTextureData::Green, "$s", "density", "none"},
        {"left.png", hxKobuTextureData::Alpha, "$s", "density", "all"},
        // Negative coordinates: fractions of -0.5 and below fall left of the image and read 0.
        {"left.png", hxKobuTextureData::Red, "$s - 1", "density", "right"},
        {"missing.png", hxKobuTextureData::Alpha, "$s", "density", "none"},
        {"left.png", hxKobuTextureData::Red, "$s", "other", "all"},
    };
    for (const Case& c : cases) {
        Wiring wiring;
        const std::string file =
            (boost::filesystem::path(texture.path()).parent_path() / c.file).string();
        wiring.textureNode = param("file_name", file) +
                             param("channels", std::to_string(c.channels)) +
                             param("uCoord", c.uCoord) + param("attribute", c.attribute);
        const ScatterRun run =
            scatter(param("densityMultiplier", "100"), {kobu_test::quadMesh()}, wiring);
        const auto s = values<float>(run.result, "scatter_quad", "s");
        const std::string expected = c.expected;
        EXPECT_EQ(run.graph->errorText(), "");
        if (expected == "all") {
            EXPECT_EQ(s.size(), 100u) << c.file << " " << c.channels << " " << c.uCoord;
        } else if (expected == "none") {
            EXPECT_TRUE(s.empty()) << c.file << " " << c.channels << " " << c.uCoord;
        } else {
            const bool left = expected == "left";
            // About half of 100 points land on one half; the bounds 25 to 75 allow for randomness.
            EXPECT_GT(s.size(), 25u);
            EXPECT_LT(s.size(), 75u);
            // The two pixels meet at u = 0.5, so every kept point must lie wholly on the expected
            // side.
            EXPECT_TRUE(
                std::all_of(s.begin(), s.end(), [left](float u) { return (u < 0.5f) == left; }))
                << c.channels << " " << c.uCoord;
        }
    }
}

TEST(hxKobuScatter, UncompilableTextureCoordinateIsANodeError) {
    const RedLeftTexture texture;
    Wiring wiring;
    // A trailing "+" cannot compile as an expression.
    wiring.textureNode = param("file_name", texture.path()) + param("uCoord", "$s +");
    const ScatterRun run = scatter("", {kobu_test::quadMesh()}, wiring);
    EXPECT_NE(
        run.graph->errorText().find("( scatter in None ) Error evaluating texture coordinate $s +"),
        std::string::npos)
        << run.graph->errorText();
    EXPECT_EQ(run.result->objectCount(), 0);
}

TEST(hxKobuScatter, CandidateCountBeyondMemoryIsRefusedWithTheCount) {
    // The message quotes the count after 1e12 is rounded to float, which gives 999999995904.
    const ScatterRun run = scatter(param("densityMultiplier", "1e12"), {kobu_test::quadMesh()});
    EXPECT_EQ(
        run.graph->errorText(),
        "( scatter in None ) Candidate count 999999995904 of mesh quad is too large to allocate on "
        "this machine.\n");
    EXPECT_EQ(run.result->objectCount(), 0);
}

TEST(hxKobuScatter, MeshWithoutPreparedSurfaceIsSkippedWithAMessage) {
    std::ostringstream captured;
    // cout is redirected because the skip message is printed there rather than raised as a graph
    // error.
    std::streambuf* const standardOutput = std::cout.rdbuf(captured.rdbuf());
    Wiring wiring;
    wiring.meshSource = "loosemesh";
    const ScatterRun run =
        scatter(param("densityMultiplier", "10"), {kobu_test::quadMesh()}, wiring);
    // cout is restored before any assertion, so failure output reaches the console.
    std::cout.rdbuf(standardOutput);

    EXPECT_EQ(run.graph->errorText(), "");
    EXPECT_EQ(run.result->objectCount(), 0);
    EXPECT_NE(captured.str().find(
                  "( scatter in None ) Mesh loose has no prepared surface in the graph and is "
                  "not scattered."),
              std::string::npos)
        << captured.str();
}

}  // namespace
