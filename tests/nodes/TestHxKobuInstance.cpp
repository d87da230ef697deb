#include "nodes/hxKobuInstance.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <ImathRandom.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ExpectNear.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"
#include "geo/ElementRandom.h"

namespace {

using kobu_test::expectNear;
using kobu_test::FibresBuilder;
using kobu_test::ParticlesBuilder;
using kobu_test::valuesOf;

/// The node under test has id 3 and graph seed 0: its random streams use seed 3.
constexpr std::int32_t kSeed = 3;

/// A host that may or may not take instance objects.
class InstancingContext : public kobu_test::TestContext {
public:
    InstancingContext(const kobu_test::HostSettings& settings, bool instances)
        : TestContext(settings), m_instances(instances) {}
    bool supportsInstances() const override { return m_instances; }

private:
    bool m_instances;
};

struct Evaluation {
    hxKobuGraph::Ptr graph;
    hxKobuData::Ptr result;
};

/// The node "inst" (type instance) placing `sources` on `targets`, with `parameters`.
Evaluation instanced(std::vector<HX::GeoObject::Ptr> targets,
                     std::vector<HX::GeoObject::Ptr> sources, const std::string& parameters,
                     const kobu_test::HostSettings& settings = {}, bool supportsInstances = false) {
    const std::string xml =
        "<kobu root=\"inst\" seed=\"0\"/>"
        "<on type=\"targets\"><id value=\"1\"/></on><from type=\"sources\"><id value=\"2\"/></from>"
        "<inst type=\"instance\"><id value=\"3\"/><input0 value=\"1\"/><input1 value=\"2\"/>" +
        parameters + "</inst>";
    std::map<std::string, std::vector<HX::GeoObject::Ptr>> inputs{{"targets", targets},
                                                                  {"sources", sources}};
    auto graph = std::make_shared<hxKobuGraph>([inputs](const std::string& type) {
        const auto found = inputs.find(type);
        if (found == inputs.end()) {
            return createKobuNode(type);
        }
        hxKobuNode::Ptr node =
            std::make_shared<kobu_test::PreparedObjectsNode>(found->second, nullptr);
        node->setType(type, generatorNode().createsOutput().buildsWholeOutput());
        return node;
    });
    graph->properties().load_string(xml.c_str());
    auto context = std::make_shared<InstancingContext>(settings, supportsInstances);
    context->attach(graph);
    return {graph, context->evaluate(graph, 0.0f, true)};
}

/// A fibre of two vertices along y, from the origin to (0, length, 0).
HX::GeoObject::Ptr stick(float length = 1.0f, const std::string& name = "stick") {
    return FibresBuilder(name).fibre({{0, 0, 0}, {0, length, 0}}).build();
}

/// A one-point particles object at the origin.
HX::GeoObject::Ptr dot(const std::string& name) {
    return ParticlesBuilder(name).point(Imath::V3f(0.0f), Imath::V3f(0, 1, 0), 0).build();
}

/// Particles along x with ids from 10 and normals up.
HX::GeoObject::Ptr row(int count) {
    ParticlesBuilder builder("row");
    for (int i = 0; i < count; ++i) {
        builder.point(Imath::V3f(static_cast<float>(i), 0, 0), Imath::V3f(0, 1, 0),
                      10.0f + static_cast<float>(i));
    }
    return builder.build();
}

/// The tip of the one stick copied onto a point at the origin whose normal is up.
Imath::V3f copiedTip(const HX::GeoObject::Ptr& source, const std::string& parameters) {
    const auto points =
        ParticlesBuilder("p").point(Imath::V3f(0.0f), Imath::V3f(0, 1, 0), 5).build();
    const auto p = valuesOf<Imath::V3f>(instanced({points}, {source}, parameters).result,
                                        "inst_" + source->name(), "P");
    EXPECT_EQ(p.size(), 2u);
    return p.size() == 2 ? p[1] : Imath::V3f(0.0f);
}

}  // namespace

// The stick is aimed (its y axis) along each point's normal, with z leaning to the up vector;
// where the normal is the up vector itself it is not turned. Scale before turn, offset at the
// point.
TEST(hxKobuInstance, CopiesMergeIntoOneAlignedObjectPerSource) {
    const auto points = ParticlesBuilder("pts")
                            .point(Imath::V3f(0, 0, 0), Imath::V3f(1, 0, 0), 7)
                            .point(Imath::V3f(5, 0, 0), Imath::V3f(0, 1, 0), 8)
                            .build();
    const Evaluation run =
        instanced({points}, {stick()}, "<scale value=\"[2, 2, 2]\"/><offset value=\"[0, 0, 1]\"/>");
    ASSERT_FALSE(run.graph->hasErrors()) << run.graph->errorText();
    ASSERT_EQ(run.result->objectCount(), 1);
    const auto copies = run.result->getObject("inst_stick");
    ASSERT_TRUE(copies);
    EXPECT_EQ(copies->type(), HX::Fibres);
    const auto p = valuesOf<Imath::V3f>(run.result, "inst_stick", "P");
    const std::vector<Imath::V3f> expected = {{0, 0, 1}, {2, 0, 1}, {5, 0, 1}, {5, 2, 1}};
    ASSERT_EQ(p.size(), expected.size());
    for (std::size_t v = 0; v < p.size(); ++v) {
        expectNear(p[v], expected[v]);
    }
    // The stick's normal z turns with the copy: z goes where the up vector leans (y).
    const auto n = valuesOf<Imath::V3f>(run.result, "inst_stick", "N");
    ASSERT_EQ(n.size(), 2u);
    expectNear(n[0], Imath::V3f(0, 1, 0));
    expectNear(n[1], Imath::V3f(0, 0, 1));
    EXPECT_EQ(valuesOf<std::int32_t>(run.result, "inst_stick", "numVertices"),
              (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(valuesOf<std::int32_t>(run.result, "inst_stick", "rootID"),
              (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "id"), (std::vector<float>{0, 1}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "parent_id"), (std::vector<float>{7, 8}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "parent_s"),
              (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "parent_t"),
              (std::vector<float>{0.25f, 1.25f}));
    for (const char* parent : {"parent_s", "parent_t", "parent_id"}) {
        EXPECT_EQ(run.result->exportName(HX::Fibres, parent), parent);
    }
}

TEST(hxKobuInstance, SourceChoices) {
    struct Case {
        const char* parameters;
        std::map<std::string, std::vector<float>> parents;
    };
    const std::vector<Case> cases = {
        {"<sourceObjects value=\"0\"/>", {{"a", {10, 11, 12, 13}}, {"b", {}}, {"c", {}}}},
        {"<sourceObjects value=\"1\"/>",
         {{"a", {10, 11, 12, 13}}, {"b", {10, 11, 12, 13}}, {"c", {10, 11, 12, 13}}}},
        {"<sourceObjects value=\"3\"/>", {{"a", {10, 13}}, {"b", {11}}, {"c", {12}}}},
        // A negative choice places nothing; past the last source, the last.
        {"<sourceObjects value=\"2\"/><object value=\"$id - 11\"/>",
         {{"a", {11}}, {"b", {12}}, {"c", {13}}}},
        {"<sourceObjects value=\"2\"/><object value=\"$id\"/>",
         {{"a", {}}, {"b", {}}, {"c", {10, 11, 12, 13}}}},
    };
    for (const Case& c : cases) {
        const Evaluation run = instanced({row(4)}, {dot("a"), dot("b"), dot("c")}, c.parameters);
        EXPECT_FALSE(run.graph->hasErrors()) << run.graph->errorText();
        for (const auto& [source, parents] : c.parents) {
            EXPECT_EQ(valuesOf<float>(run.result, "inst_" + source, "parent_id"), parents)
                << c.parameters << " source " << source;
        }
    }
}

// Fibres of 4 vertices: copies go on the vertices that the selection keeps, numbered from the
// first vertex past the repeated ends; "Elements" puts one copy on the clamped point index.
TEST(hxKobuInstance, PointSelectionAndVertexVariables) {
    struct Case {
        const char* parameters;
        int repeatEnds;
        std::vector<int> vertices;
    };
    const std::vector<Case> cases = {
        {"", 0, {0, 1, 2, 3}},
        {"<pointSelection value=\"vertexNum == 2\"/>", 0, {2}},
        {"<pointSelection value=\"instanceNum == 1 &amp;&amp; istanceCount == 4 &amp;&amp; "
         "vertexCount == 4\"/>",
         0,
         {1}},
        {"<pointSelection value=\"0\"/>", 0, {}},
        {"<pointSelection value=\"vertexCount == 2\"/>", 1, {1, 2}},
        {"<instanceTo value=\"1\"/><elementPointIndex value=\"99\"/>", 0, {3}},
        {"<instanceTo value=\"1\"/><elementPointIndex value=\"-5\"/>", 1, {1}},
        {"<instanceTo value=\"1\"/><elementPointIndex value=\"1\"/>"
         "<pointSelection value=\"vertexNum == 1 &amp;&amp; istanceCount == 1\"/>",
         0,
         {1}},
    };
    const std::vector<Imath::V3f> first = kobu_test::uprightCurve(Imath::V3f(0, 0, 0), 4);
    const std::vector<Imath::V3f> second = kobu_test::uprightCurve(Imath::V3f(3, 0, 0), 4);
    const auto fibres = FibresBuilder("fur").fibre(first).fibre(second).build();
    for (const Case& c : cases) {
        kobu_test::HostSettings settings;
        settings.repeatEnds = c.repeatEnds;
        const Evaluation run = instanced({fibres}, {dot("d")}, c.parameters, settings);
        EXPECT_FALSE(run.graph->hasErrors()) << run.graph->errorText();
        std::vector<Imath::V3f> expected;
        for (const auto* curve : {&first, &second}) {
            for (const int v : c.vertices) {
                expected.push_back((*curve)[static_cast<std::size_t>(v)]);
            }
        }
        EXPECT_EQ(valuesOf<Imath::V3f>(run.result, "inst_d", "P"), expected) << c.parameters;
    }
}

// Scale variation v moves the scale by the factor 1 + v·(2r − 1), r the first draw of the
// point's stream; outside [0, 1] it acts as its clamped value. Twist adds (2r − 1)·w radians
// about the aligned axis, and none at all without variation.
TEST(hxKobuInstance, ScaleAndTwistVariation) {
    Imath::Rand32 stream = HX::elementRandom(5, kSeed);
    const float r = stream.nextf();
    ASSERT_GT(std::abs(2.0f * r - 1.0f), 0.05f) << "a draw that shows the variation";
    const struct {
        const char* parameters;
        float length;
    } scales[] = {
        {"<scaleVariation value=\"-2\"/>", 1.0f},
        {"<scaleVariation value=\"0.5\"/>", 1.0f + 0.5f * (2.0f * r - 1.0f)},
        {"<scaleVariation value=\"7\"/>", 2.0f * r},
    };
    for (const auto& c : scales) {
        expectNear(copiedTip(stick(), c.parameters), Imath::V3f(0, c.length, 0));
    }
    // A source pointing along x shows the twist about y.
    const auto arm = FibresBuilder("arm").fibre({{0, 0, 0}, {1, 0, 0}}).build();
    const struct {
        const char* parameters;
        float angle;
    } twists[] = {
        {"<twist value=\"0.5\"/>", 0.5f},
        {"<twist value=\"0.5\"/><twistVariation value=\"0.3\"/>", 0.5f + (2.0f * r - 1.0f) * 0.3f},
    };
    for (const auto& c : twists) {
        expectNear(copiedTip(arm, c.parameters),
                   Imath::V3f(std::cos(c.angle), 0, -std::sin(c.angle)));
    }
}

// A per-point value goes with the point's copy, a per-vertex value with the copy on that
// vertex; names the element lacks are passed over.
TEST(hxKobuInstance, InheritsValuesOfTheElementOrVertex) {
    const Evaluation run =
        instanced({row(2)}, {stick()}, "<inherit value=\"faceindex  nothing\"/>");
    EXPECT_FALSE(run.graph->hasErrors()) << run.graph->errorText();
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "faceindex"), (std::vector<float>{0, 3}));

    const auto fibre =
        FibresBuilder("fur").fibre(kobu_test::uprightCurve(Imath::V3f(0.0f), 3)).build();
    const Evaluation perVertex = instanced({fibre}, {dot("d")}, "<inherit value=\"strandu\"/>");
    EXPECT_FALSE(perVertex.graph->hasErrors()) << perVertex.graph->errorText();
    EXPECT_EQ(valuesOf<float>(perVertex.result, "inst_d", "strandu"),
              (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST(hxKobuInstance, ErrorsLeaveNoCopies) {
    const struct {
        const char* parameters;
        const char* message;
    } cases[] = {
        {"<inherit value=\"faceindex N\"/>",
         "Can't inherit N as it already exists on the instance."},
        {"<inherit value=\"parent_id\"/>",
         "Can't inherit parent_id as it already exists on the instance."},
        {"<offset value=\"[0, 1 / ($id - 11), 0]\"/>",
         "The copy on vertex 1 of element 1 has a transform that is not finite."},
    };
    auto points = row(2);
    kobu_test::setValues(*points, "parent_id", std::vector<float>{1, 2});
    for (const auto& c : cases) {
        const Evaluation run = instanced({points}, {stick()}, c.parameters);
        EXPECT_EQ(run.result->objectCount(), 0) << c.parameters;
        EXPECT_NE(run.graph->errorText().find(c.message), std::string::npos)
            << run.graph->errorText();
    }
}

TEST(hxKobuInstance, SameCopiesWithOneThreadAndWithAllThreads) {
    ParticlesBuilder builder("many");
    Imath::Rand32 random(11);
    for (int i = 0; i < 3000; ++i) {
        const Imath::V3f position(random.nextf(), random.nextf(), random.nextf());
        builder.point(position, Imath::hollowSphereRand<Imath::V3f>(random),
                      static_cast<float>(i % 1000));
    }
    const auto points = builder.build();
    const std::string parameters =
        "<sourceObjects value=\"3\"/><scaleVariation value=\"0.5\"/>"
        "<alignmentVariation value=\"0.5\"/><twistVariation value=\"0.5\"/>";
    Evaluation serial;
    {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial = instanced({points}, {stick(1.0f, "s0"), stick(2.0f, "s1")}, parameters);
    }
    const Evaluation parallel =
        instanced({points}, {stick(1.0f, "s0"), stick(2.0f, "s1")}, parameters);
    for (const char* name : {"inst_s0", "inst_s1"}) {
        const auto p = valuesOf<Imath::V3f>(serial.result, name, "P");
        EXPECT_EQ(p.size(), 3000u);
        EXPECT_EQ(valuesOf<Imath::V3f>(parallel.result, name, "P"), p);
        EXPECT_EQ(valuesOf<float>(parallel.result, name, "parent_id"),
                  valuesOf<float>(serial.result, name, "parent_id"));
    }
}

TEST(hxKobuInstance, InstanceObjectsWhereTheHostTakesThem) {
    const std::string asInstances = "<generateAs value=\"1\"/>";
    const Evaluation run = instanced({row(2)}, {stick()}, asInstances, {}, true);
    const auto instances = run.result->getObject("inst_stick");
    ASSERT_TRUE(instances) << run.graph->errorText();
    EXPECT_EQ(instances->type(), HX::Instance);
    EXPECT_EQ(instances->getMetaData("instanceObject", "null"), "stick");
    EXPECT_TRUE(run.result->instanceSource("stick"));
    EXPECT_EQ(valuesOf<Imath::V3f>(run.result, "inst_stick", "P"),
              (std::vector<Imath::V3f>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_stick", "parent_id"), (std::vector<float>{10, 11}));

    // A host without instances gets geometry.
    const Evaluation geometry = instanced({row(2)}, {stick()}, asInstances, {}, false);
    ASSERT_TRUE(geometry.result->getObject("inst_stick"));
    EXPECT_EQ(geometry.result->getObject("inst_stick")->type(), HX::Fibres);
}

// A fibre along x with its normal along z: the transported frame has y as its normal, so a
// source point (x, y, z) with y along the fibre goes to the fibre's point at arc length y,
// moved z along y; past the tip the fibre runs on straight.
TEST(hxKobuInstance, DeformBendsCopiesAlongTheirFibre) {
    const auto fibre = FibresBuilder("line").fibre({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).build();
    const auto source =
        FibresBuilder("bent").fibre({{0, 0, 0}, {0, 1.5f, 0.5f}, {0, 3, 0}}).build();
    const Evaluation run =
        instanced({fibre}, {source}, "<deform value=\"1\"/><instanceTo value=\"1\"/>");
    const auto p = valuesOf<Imath::V3f>(run.result, "inst_bent", "P");
    ASSERT_EQ(p.size(), 3u) << run.graph->errorText();
    expectNear(p[0], Imath::V3f(0, 0, 0));
    expectNear(p[1], Imath::V3f(1.5f, 0.5f, 0));
    expectNear(p[2], Imath::V3f(3, 0, 0));
}

// Mesh copies keep their faces: each copy's corners index its own points. On a mesh, copies
// go on its points.
TEST(hxKobuInstance, MeshCopiesIndexTheirOwnPointsAndSitOnMeshPoints) {
    auto triangle = std::make_shared<HX::GeoObject>("tri", HX::Mesh);
    kobu_test::setValues(*triangle, "P", std::vector<Imath::V3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    kobu_test::setValues(*triangle, "numFaceVertices", std::vector<std::int32_t>{3});
    kobu_test::setValues(*triangle, "vertexId", std::vector<std::int32_t>{0, 1, 2});
    const Evaluation run = instanced({row(2)}, {triangle}, "");
    EXPECT_EQ(valuesOf<std::int32_t>(run.result, "inst_tri", "vertexId"),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(valuesOf<std::int32_t>(run.result, "inst_tri", "numFaceVertices"),
              (std::vector<std::int32_t>{3, 3}));
    EXPECT_EQ(valuesOf<float>(run.result, "inst_tri", "parent_id"), (std::vector<float>{10, 11}));
    EXPECT_EQ(valuesOf<Imath::V3f>(run.result, "inst_tri", "P").size(), 6u);

    kobu_test::setValues(*triangle, "N", std::vector<Imath::V3f>(3, Imath::V3f(0, 1, 0)));
    const Evaluation onMesh = instanced({triangle}, {dot("d")}, "<offset value=\"$N\"/>");
    EXPECT_FALSE(onMesh.graph->hasErrors()) << onMesh.graph->errorText();
    EXPECT_EQ(valuesOf<Imath::V3f>(onMesh.result, "inst_d", "P"),
              (std::vector<Imath::V3f>{{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}));
}
