/*
 * Tests the texture node, which samples an image at each object's texture coordinates and stores a
 * colour or one channel as an attribute. For meshes it instead stores a texture record that later
 * nodes read; the last section checks that scatter honours such a record. textureGraph builds the
 * XML with node "tex" over the prepared objects, and makeTextureGraph wraps it with frame variable
 * F. Each test then evaluates the graph and reads values back with valuesOf. sourcePixel and
 * mirroredPixel rebuild the fixture colours from their formulas, so expected values need no image
 * reading.
 */
#include "nodes/hxKobuTexture.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <ImathColor.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "../fixtures/TestMeshes.h"
#include "GeometryBuilders.h"
#include "NodeTestGraph.h"
#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuTextureData.h"
#include "image/Texture.h"

namespace {

using Imath::C4f;
using Imath::V3f;
using kobu_test::evaluateGraph;
using kobu_test::makeNodeGraph;
using kobu_test::valuesOf;

std::string imageFixture(const std::string& name) {
    // KOBU_FIXTURES_DIR is a macro from the build; fixtures are looked up under its image folder.
    return std::string(KOBU_FIXTURES_DIR) + "/image/" + name;
}

/// Pixel (x, y) of the 8-bit fixtures rgba.png and udim/tile.1001.png, by the formulas they
/// were written with (see tests/fixtures/image/make-fixtures.sh).
C4f sourcePixel(int x, int y) {
    // Each channel is linear in x and y, so every pixel differs. For example, (1, 0) is (70, 20,
    // 210, 205) / 255.
    return C4f(static_cast<float>(10 + 60 * x), static_cast<float>(20 + 100 * y),
               static_cast<float>(250 - 40 * x - 20 * y),
               static_cast<float>(255 - 50 * x - 100 * y)) /
           255.0f;
}

/// Pixel (x, y) of udim/tile.1002.png, which stores the source mirrored left to right.
C4f mirroredPixel(int x, int y) {
    // The image is four pixels wide, so column x of the mirror is column 3 - x of the source; x =
    // 1 reads source column 2.
    return sourcePixel(3 - x, y);
}

V3f rgb(const C4f& pixel) {
    return V3f(pixel.r, pixel.g, pixel.b);
}

/// A graph whose texture node "tex" (the root) reads the prepared objects.
std::string textureGraph(const std::map<std::string, std::string>& parameters) {
    // The input node has id 1 and "tex" has id 2, wired to it through input0. Parameter values are
    // pasted in unescaped, so they must not contain double quotes.
    std::string xml = R"(<kobu root="tex"/><in type="prepared"><id value="1"/></in>)"
                      R"(<tex type="texture"><id value="2"/><input0 value="1"/>)";
    for (const auto& entry : parameters) {
        xml += "<" + entry.first + " value=\"" + entry.second + "\"/>";
    }
    return xml + "</tex>";
}

/// The graph of `xml` over `objects`, with the graph variable F (the
/// frame a host sets) at 1.
hxKobuGraph::Ptr makeTextureGraph(const std::string& xml, std::vector<HX::GeoObject::Ptr> objects) {
    auto graph = makeNodeGraph(xml, std::move(objects));
    // F is a static attribute with a single value of 1.
    graph->variablesObject()->createAttribute<float>("F", 1, HX::Static)->writableValues() = {1.0f};
    return graph;
}

/// Particles "pts" with texture coordinates s and t, placed at (s, t, 0).
HX::GeoObject::Ptr particlesAt(const std::vector<std::pair<float, float>>& coordinates) {
    kobu_test::ParticlesBuilder builder("pts");
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        const auto& c = coordinates[i];
        // Each point's id is its index in `coordinates`, and its normal points up.
        builder.point(V3f(c.first, c.second, 0.0f), V3f(0.0f, 0.0f, 1.0f), static_cast<float>(i));
    }
    auto particles = builder.build();
    std::vector<float> s;
    std::vector<float> t;
    for (const auto& c : coordinates) {
        s.push_back(c.first);
        t.push_back(c.second);
    }
    // s and t are stored as float attributes too, because the node reads the coordinates from them
    // by default.
    kobu_test::setValues(*particles, "s", s);
    kobu_test::setValues(*particles, "t", t);
    return particles;
}

TEST(hxKobuTexture, ParticlesStoreTheChosenChannelOfTheirPixel) {
    // Pixels of the 4 x 2 image: x = int(4 fmod(s, 1)), y = int(2 fmod(t, 1)). The name has no
    // <UDIM>, so s = 1.25 reads the same image as s = 0.25.
    const auto particles =
        particlesAt({{0.1f, 0.2f}, {0.5f, 0.5f}, {0.99f, 0.5f}, {1.25f, 0.5f}, {0.3f, 0.0f}});
    // Traced with x = int(4 * fmod(s, 1)) and y = int(2 * fmod(t, 1)): (0.99, 0.5) gives x =
    // int(3.96) = 3 and y = 1, and (0.3, 0) gives x = int(1.2) = 1 and y = 0.
    const C4f pixels[] = {sourcePixel(0, 0), sourcePixel(2, 1), sourcePixel(3, 1),
                          sourcePixel(1, 1), sourcePixel(1, 0)};
    const struct {
        const char* channels;
        int component;  // -1 RGB, 4 none (every value 0)
    } cases[] = {{"0", -1}, {"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"2 + 5", 4}, {"-1", 4}};
    for (const auto& c : cases) {
        const auto graph = makeTextureGraph(textureGraph({{"file_name", imageFixture("rgba.png")},
                                                          {"attribute", "tint"},
                                                          {"channels", c.channels}}),
                                            {particles});
        const auto result = evaluateGraph(graph);
        EXPECT_EQ(graph->errorText(), "") << c.channels;
        const auto colours = valuesOf<V3f>(result, "pts", "tint");
        // Both views are read, but each case checks only the one matching its component.
        const auto values = valuesOf<float>(result, "pts", "tint");
        if (c.component < 0) {
            ASSERT_EQ(colours.size(), 5u);
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(colours[i], rgb(pixels[i])) << "point " << i;
            }
            continue;
        }
        ASSERT_EQ(values.size(), 5u) << c.channels;
        for (std::size_t i = 0; i < 5; ++i) {
            // C4f indexes r, g, b and a as 0 to 3, matching channels 1 to 4.
            const float expected = c.component < 4 ? pixels[i][c.component] : 0.0f;
            EXPECT_EQ(values[i], expected) << "channels " << c.channels << ", point " << i;
        }
    }
}

TEST(hxKobuTexture, FibresStoreTheColourAtTheirRootAcrossUdimTiles) {
    // u and v are read at each fibre's root vertex; the tips lie in other pixels.
    kobu_test::FibresBuilder builder("fib");
    // The third root has u = 1.3, so it reads tile 1002 at fraction 0.3, which is column 1 of the
    // mirrored tile. The tips, shifted by 0.45 in u, would land in other columns.
    for (const V3f& root : {V3f(0.1f, 0.2f, 0.0f), V3f(0.6f, 0.7f, 0.0f), V3f(1.3f, 0.4f, 0.0f)}) {
        builder.fibre({root, root + V3f(0.45f, 0.5f, 1.0f)});
    }
    auto fibres = builder.build();
    // A one-value float "colour" is set up beforehand; the node must replace it with a static
    // vector of one value per fibre.
    kobu_test::setValues<float>(*fibres, "colour", {7.0f});
    const auto graph =
        makeTextureGraph(textureGraph({{"file_name", imageFixture("udim/tile.<UDIM>.png")},
                                       {"attribute", "colour"},
                                       {"uCoord", "$P[0]"},
                                       {"vCoord", "$P[1]"}}),
                         {fibres});
    const auto result = evaluateGraph(graph);
    EXPECT_EQ(graph->errorText(), "");
    const std::vector<V3f> expected = {rgb(sourcePixel(0, 0)), rgb(sourcePixel(2, 1)),
                                       rgb(mirroredPixel(1, 0))};
    EXPECT_EQ(valuesOf<V3f>(result, "fib", "colour"), expected)
        << "one colour per fibre replaces the stale float attribute";
    EXPECT_EQ(result->getObject("fib")->getAttribute("colour")->temporalType(), HX::Static);
}

TEST(hxKobuTexture, FileNameReceivesTheFrameNumber) {
    const auto particles = particlesAt({{0.3f, 0.0f}});
    const struct {
        const char* fileName;
        const char* frame;
        C4f expected;
    } cases[] = {
        {"udim/tile.%04d.png", "1001.9", sourcePixel(1, 0)},  // frame truncated: tile.1001.png
        {"udim/tile.%d.png", "1002", mirroredPixel(1, 0)},
        {"udim/tile.%-2d.png", "1002", mirroredPixel(1, 0)},     // wider than the width: no padding
        {"udim/tile.<UDIM>.png", "log(-1)", sourcePixel(1, 0)},  // no conversion: frame unused
    };
    for (const auto& c : cases) {
        const auto graph = makeTextureGraph(textureGraph({{"file_name", imageFixture(c.fileName)},
                                                          {"frame", c.frame},
                                                          {"attribute", "tint"},
                                                          {"channels", "1"}}),
                                            {particles});
        const auto result = evaluateGraph(graph);
        EXPECT_EQ(graph->errorText(), "") << c.fileName;
        // Channel 1 is red, so only the red part of the expected pixel is compared.
        EXPECT_EQ(valuesOf<float>(result, "pts", "tint"), std::vector<float>{c.expected.r})
            << c.fileName;
    }
}

TEST(hxKobuTexture, RefusalsAndSkipsLeaveTheObjectUnchanged) {
    const std::string image = imageFixture("rgba.png");
    const struct {
        std::string attribute;
        std::string fileName;
        std::string message;  // empty: skipped without a message
        // Frame 4 applies unless a case gives its own. The file names here, except `image`, point
        // to no file, so these refusals happen before any image is read.
        std::string frame = "4";
    } cases[] = {
        {"", image, ""},
        {"tint", "", ""},
        {"width", image,
         "You're using a reserved attribute name (width), please choose a new name for the new "
         "attribute."},
        {"tint", "tex.%s.png",
         "the conversion \"%s\" in the name \"tex.%s.png\" is not an integer"},
        {"tint", "tex.%x.png", "is not an integer conversion"},
        {"tint", "tex.%d.%d.png", "holds more than one conversion"},
        {"tint", "tex.%n.png", "is not an integer conversion"},
        {"tint", "tex.%3000d.png", "asks for more than 2047 characters"},
        {"tint", "tex.%02047d.png" + std::string(10, 'a'),
         "The texture file name for frame 4 would be 2065 characters long; at most 2047"},
        {"tint", std::string(2048, 'a'), "would be 2048 characters long"},
        {"tint", "tex.%d.png", "is not a usable frame number.", "log(-1)"},
    };
    for (const auto& c : cases) {
        const auto graph = makeTextureGraph(
            textureGraph(
                {{"file_name", c.fileName}, {"attribute", c.attribute}, {"frame", c.frame}}),
            {particlesAt({{0.3f, 0.0f}})});
        const auto result = evaluateGraph(graph);
        const std::string errors = graph->errorText();
        // An empty attribute or file name is a silent skip: the particles pass through without the
        // attribute.
        if (c.message.empty()) {
            EXPECT_EQ(errors, "") << c.attribute << " " << c.fileName;
            ASSERT_NE(result->getObject("pts"), nullptr);
            EXPECT_FALSE(result->getObject("pts")->hasAttribute("tint"));
            EXPECT_FALSE(result->getObject("pts")->hasAttribute("width"));
        } else {
            // Every refusal is prefixed with the node's name and clears the node's whole output.
            EXPECT_NE(errors.find("( tex in None ) "), std::string::npos) << errors;
            EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
            EXPECT_EQ(result->objectCount(), 0) << "a failed node outputs nothing";
        }
    }
}

TEST(hxKobuTexture, MeshGetsATextureRecordInsteadOfAnAttribute) {
    // "maps/skin..." points to no file, yet no error is reported.
    const auto graph = makeTextureGraph(textureGraph({{"file_name", "maps/skin.<UDIM>.%02d.png"},
                                                      {"frame", "7"},
                                                      {"attribute", "mask"},
                                                      {"channels", "2"},
                                                      {"uCoord", "$s * 2"}}),
                                        {kobu_test::quadMesh()});
    const auto result = evaluateGraph(graph);
    EXPECT_EQ(graph->errorText(), "");
    const auto record = result->texture("mask");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->texture, nullptr);
    // %02d with frame 7 gives "07", and <UDIM> stays in the name for each tile to fill when it is
    // read.
    EXPECT_EQ(record->texture->fileName(), "maps/skin.<UDIM>.07.png")
        << "the frame goes in now, each tile's number when the tile is read";
    // Channel 2 is green, as in the particle test.
    EXPECT_EQ(record->channels, hxKobuTextureData::Green);
    EXPECT_EQ(record->uExpression, "$s * 2");
    // Without a vCoord parameter, the record falls back to "$t".
    EXPECT_EQ(record->vExpression, "$t");
    EXPECT_FALSE(result->getObject("quad")->hasAttribute("mask"));
}

TEST(hxKobuTexture, SameValuesOnOneThreadAndOnAll) {
    std::vector<std::pair<float, float>> coordinates;
    kobu_test::FibresBuilder builder("fib");
    for (int i = 0; i < 3000; ++i) {
        // Multiplying by a non-repeating fraction and taking fmod spreads s over [0, 2), across
        // both tiles, and t over [0, 1). The particles and the fibres share these coordinates.
        const float s = std::fmod(0.618034f * static_cast<float>(i), 2.0f);
        const float t = std::fmod(0.414214f * static_cast<float>(i), 1.0f);
        coordinates.emplace_back(s, t);
        builder.fibre({V3f(s, t, 0.0f), V3f(s, t, 1.0f)});
    }
    const std::vector<HX::GeoObject::Ptr> objects = {particlesAt(coordinates), builder.build()};
    const std::string xml = textureGraph({{"file_name", imageFixture("udim/tile.<UDIM>.png")},
                                          {"attribute", "tint"},
                                          {"uCoord", "$Pref[0]"},
                                          {"vCoord", "$Pref[1]"}});
    const auto run = [&] { return evaluateGraph(makeTextureGraph(xml, objects)); };
    hxKobuData::Ptr serial;
    {
        // Only the run inside this block is limited to one thread.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        serial = run();
    }
    const hxKobuData::Ptr parallel = run();
    for (const char* object : {"pts", "fib"}) {
        const auto expected = valuesOf<V3f>(serial, object, "tint");
        ASSERT_EQ(expected.size(), 3000u) << object;
        EXPECT_EQ(valuesOf<V3f>(parallel, object, "tint"), expected) << object;
    }
}

// ---- Texture records read by Scatter ---------------------------------------------------------

/// Two unit squares side by side in z = 0, x in [0, 2], with u = x and v = y: the left one
/// covers UDIM tile 1001, the right one tile 1002.
HX::GeoObject::Ptr twoTiles() {
    // Faces are added left to right; u and v are taken from x and y, as the comment above states.
    kobu_test::MeshData data;
    kobu_test::appendPlanarFace(data, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    kobu_test::appendPlanarFace(data, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    return kobu_test::makeMesh("tiles", data);
}

/// Where the masks of frame 3 are white, as they were drawn: tile 1001 in its left half,
/// tile 1002 in its top half (v fraction below 0.5; row 0 is v = 0).
bool maskIsWhite(float u, float v) {
    // For example, (0.3, 0.9) is white, and (1.4, 0.6) is black because its v fraction 0.6 is not
    // below 0.5.
    return u < 1.0f ? u < 0.5f : std::fmod(v, 1.0f) < 0.5f;
}

struct ScatteredRoots {
    std::string errors;
    std::vector<float> ids;
    std::vector<float> s;
    std::vector<float> t;
};

/// Scatters 400 candidates over `twoTiles`, through a texture node named "mask" when
/// `textured`.
ScatteredRoots scatterOverTiles(bool textured) {
    // With frame 3 and %04d, the name reads mask.0003.<UDIM>.png, and the tile is chosen per
    // candidate.
    const std::string textureNode =
        R"(<mask type="texture"><id value="2"/><input0 value="1"/><attribute value="density"/>)"
        R"(<frame value="3"/><file_name value=")" +
        imageFixture("mask/mask.%04d.<UDIM>.png") + R"("/></mask>)";
    const std::string xml =
        R"(<kobu root="scatter"/><imp type="import"><id value="1"/><geometry value="*"/></imp>)" +
        (textured ? textureNode : std::string()) +
        R"(<scatter type="scatter"><id value="3"/><input0 value=")" + (textured ? "2" : "1") +
        R"("/><densityMultiplier value="200"/></scatter>)";
    // The graph starts with no objects; the mesh is added afterwards so the import node can pick
    // it up through its "*" pattern.
    auto graph = makeNodeGraph(xml, {});
    graph->addObject(twoTiles());
    auto context = std::make_shared<hxKobuApplicationContext>();
    context->attach(graph);
    // The graph is evaluated at time 0 through an application context; the scattered points come
    // out as the "scatter_tiles" object.
    const auto result = context->evaluate(graph, 0.0f, false);
    return {graph->errorText(), valuesOf<float>(result, "scatter_tiles", "id"),
            valuesOf<float>(result, "scatter_tiles", "s"),
            valuesOf<float>(result, "scatter_tiles", "t")};
}

TEST(hxKobuTexture, ScatterKeepsRootsOnlyWhereTheUdimMaskIsWhite) {
    // With density 1 a white pixel keeps its candidate and a black one drops it, and a
    // candidate's place does not depend on the texture: the textured run must keep exactly
    // the candidates of the plain run that lie on white.
    const ScatteredRoots all = scatterOverTiles(false);
    const ScatteredRoots kept = scatterOverTiles(true);
    EXPECT_EQ(all.errors, "");
    EXPECT_EQ(kept.errors, "");
    ASSERT_EQ(all.ids.size(), 400u);
    std::vector<float> expected;
    std::set<int> tilesWithRoots;
    // The expected ids are the plain run's candidates that lie on white, in order, and the test
    // also records which tiles contributed.
    for (std::size_t j = 0; j < all.ids.size(); ++j) {
        if (maskIsWhite(all.s[j], all.t[j])) {
            expected.push_back(all.ids[j]);
            tilesWithRoots.insert(all.s[j] < 1.0f ? 1001 : 1002);
        }
    }
    EXPECT_EQ(kept.ids, expected);
    // Roots must survive on both tiles, which shows each tile's own mask was read.
    EXPECT_EQ(tilesWithRoots, (std::set<int>{1001, 1002}));
    // Half of each tile is white, so about half of the 400 candidates should survive; these bounds
    // allow for scatter's randomness.
    EXPECT_GT(expected.size(), 150u);
    EXPECT_LT(expected.size(), 250u);
}

}  // namespace
