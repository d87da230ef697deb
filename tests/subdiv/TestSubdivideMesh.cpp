/*
 * Tests subdivideMesh, which takes a polygon Mesh GeoObject and returns a new all-quad mesh
 * refined kobuSubdivisionIterations times, twice when that attribute is absent. If the input
 * cannot be used, it returns the input pointer unchanged. The helpers build meshes whose
 * per-corner u and v come from each vertex's x and y, add face sets, and read refined attributes.
 * A reference Catmull-Clark implementation checks one level of a cube. The tests cover quad counts
 * and the faceIndex map back to coarse faces, boundary rules, texture seams, which attributes
 * survive, and the cases reported as unusable.
 */
#include "subdiv/subdivideMesh.h"

#include "geo/Attribute.h"
#include "geo/ObjectType.h"

#include <ImathVec.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using HX::GeoObject;
using Imath::V3f;
using Faces = std::vector<std::vector<int>>;

// This is the absolute per-component tolerance for comparing refined positions and values.
constexpr float kTolerance = 1e-5f;

template <typename T>
void setValues(GeoObject& mesh, const std::string& name, const std::vector<T>& values) {
    // The tests use this both to add attributes and to replace the values of ones that already
    // exist.
    mesh.createAttribute<T>(name, 0, HX::Static)->writableValues() = values;
}

/// A Mesh object with one (u, v) per corner taken from the corner vertex's x and y, so that
/// the texture coordinates have no seam; `levels` fills "kobuSubdivisionIterations".
GeoObject::Ptr makeMesh(const std::vector<V3f>& points, const Faces& faces,
                        std::optional<int> levels = std::nullopt) {
    auto mesh = std::make_shared<GeoObject>("mesh", HX::Mesh);
    std::vector<std::int32_t> sizes, corners;
    std::vector<float> u, v;
    // Corners are pushed face by face, so each face's corners follow all those of earlier faces. u
    // and v are kept in the same order.
    for (const std::vector<int>& face : faces) {
        sizes.push_back(static_cast<std::int32_t>(face.size()));
        for (const int vertex : face) {
            corners.push_back(vertex);
            u.push_back(points[static_cast<std::size_t>(vertex)].x);
            v.push_back(points[static_cast<std::size_t>(vertex)].y);
        }
    }
    setValues(*mesh, "P", points);
    setValues(*mesh, "numFaceVertices", sizes);
    setValues(*mesh, "vertexId", corners);
    setValues(*mesh, "u", u);
    setValues(*mesh, "v", v);
    if (levels) {
        setValues(*mesh, "kobuSubdivisionIterations", std::vector<std::int32_t>{*levels});
    }
    return mesh;
}

void addFaceSet(GeoObject& mesh, const std::string& name, const std::vector<std::int32_t>& faces) {
    // Kind 1 is what the input carries, and the first test expects the refined mesh to report kind
    // 2.
    const auto set = mesh.createAttribute<std::int32_t>(name, 0, HX::Static);
    set->writableValues() = faces;
    set->setFaceSetKind(1);
}

/// A flat grid of columns x rows unit quads in the z = 0 plane, vertex (i, j) at index
/// j * (columns + 1) + i.
GeoObject::Ptr makeGrid(int columns, int rows, int levels) {
    std::vector<V3f> points;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            points.emplace_back(static_cast<float>(i), static_cast<float>(j), 0.0f);
        }
    }
    Faces faces;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int corner = j * (columns + 1) + i;
            // Faces wind counter-clockwise from their lower-left corner. With 2 columns the first
            // face is {0, 1, 4, 3}.
            faces.push_back({corner, corner + 1, corner + columns + 2, corner + columns + 1});
        }
    }
    return makeMesh(points, faces, levels);
}

/// The values of an attribute of the refined mesh; fails the test when it is missing.
template <typename T>
const std::vector<T>& valuesOf(const GeoObject& mesh, const std::string& name) {
    // A static empty vector lets the helper return a reference that stays valid after the failure
    // is recorded.
    static const std::vector<T> kMissing;
    const auto attribute = mesh.findAttribute<T>(name);
    if (!attribute) {
        ADD_FAILURE() << "missing attribute " << name;
        return kMissing;
    }
    return attribute->values();
}

bool contains(const std::vector<V3f>& points, const V3f& point) {
    return std::any_of(points.begin(), points.end(), [&](const V3f& candidate) {
        // equalWithAbsError compares each component separately against kTolerance.
        return candidate.equalWithAbsError(point, kTolerance);
    });
}

/// Checks the quad-only structure: Q quads of 4 corners, corners numbering V vertices from 0
/// with every vertex used, and one (u, v) per corner.
void expectQuadMesh(const GeoObject& refined, std::size_t quads, std::size_t vertices) {
    const auto& sizes = valuesOf<std::int32_t>(refined, "numFaceVertices");
    const auto& corners = valuesOf<std::int32_t>(refined, "vertexId");
    EXPECT_EQ(sizes, std::vector<std::int32_t>(quads, 4));
    ASSERT_EQ(corners.size(), 4 * quads);
    // V distinct corners with minimum 0 and maximum V − 1 mean the ids are exactly 0..V−1, with
    // none unused.
    EXPECT_EQ(std::set<std::int32_t>(corners.begin(), corners.end()).size(), vertices);
    EXPECT_EQ(*std::min_element(corners.begin(), corners.end()), 0);
    EXPECT_EQ(*std::max_element(corners.begin(), corners.end()),
              static_cast<std::int32_t>(vertices) - 1);
    EXPECT_EQ(valuesOf<V3f>(refined, "P").size(), vertices);
    // u and v are per corner, so there are 4 of each per quad.
    EXPECT_EQ(valuesOf<float>(refined, "u").size(), 4 * quads);
    EXPECT_EQ(valuesOf<float>(refined, "v").size(), 4 * quads);
}

const std::vector<V3f> kUnitQuad = {V3f(0, 0, 0), V3f(1, 0, 0), V3f(1, 1, 0), V3f(0, 1, 0)};

// Level 1 splits a face of k corners into k quads, and each later level splits every quad into 4.
// A quad at level 1 gives 4 quads and 9 vertices: 4 corners, 4 edge points and 1 face point. A
// triangle gives 3 quads and 7 vertices. The face set selected must come back naming coarse face
// 0, with kind 2.
TEST(subdivideMesh, RefinesEveryFaceIntoQuadsThatKnowTheirCoarseFace) {
    const std::vector<V3f> mixedPoints = {V3f(0, 0, 0), V3f(1, 0, 0),   V3f(1, 1, 0),
                                          V3f(0, 1, 0), V3f(2, 0, 0),   V3f(3, 0, 0),
                                          V3f(3, 1, 0), V3f(2.5f, 2, 0)};
    struct Case {
        const char* label;
        std::vector<V3f> points;
        Faces faces;
        std::optional<int> levels;
        std::size_t quads;
        std::size_t vertices;
    };
    // For the mixed mesh, level 1 has 8 + 10 edges + 3 faces = 21 vertices, with 12 quads and 32
    // edges. Level 2 then has 21 + 32 + 12 = 65 vertices.
    const Case cases[] = {
        {"quad, level 1", kUnitQuad, {{0, 1, 2, 3}}, 1, 4, 9},
        {"triangle, level 1", {V3f(0, 0, 0), V3f(1, 0, 0), V3f(0, 1, 0)}, {{0, 1, 2}}, 1, 3, 7},
        {"quad, default level 2", kUnitQuad, {{0, 1, 2, 3}}, std::nullopt, 16, 25},
        {"quad, level 3", kUnitQuad, {{0, 1, 2, 3}}, 3, 64, 81},
        {"quad, triangle and pentagon, level 2",
         mixedPoints,
         {{0, 1, 2, 3}, {1, 4, 2}, {4, 5, 6, 7, 2}},
         2,
         16 + 12 + 20,
         65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mesh = makeMesh(c.points, c.faces, c.levels);
        addFaceSet(*mesh, "selected", {0});
        const auto refined = subdivideMesh(mesh);
        ASSERT_TRUE(refined);
        ASSERT_NE(refined, mesh);
        expectQuadMesh(*refined, c.quads, c.vertices);

        // Each coarse face of n corners owns n * 4^(level - 1) quads.
        const int levels = c.levels.value_or(2);
        std::map<std::int32_t, std::size_t> quadsPerFace;
        for (const std::int32_t face : valuesOf<std::int32_t>(*refined, "faceIndex")) {
            ++quadsPerFace[face];
        }
        std::map<std::int32_t, std::size_t> expected;
        for (std::size_t face = 0; face < c.faces.size(); ++face) {
            // Shifting left by 2·(levels − 1) multiplies by 4^(levels − 1). The pentagon at level
            // 2 expects 5 << 2 = 20 quads.
            expected[static_cast<std::int32_t>(face)] = c.faces[face].size() << (2 * (levels - 1));
        }
        EXPECT_EQ(quadsPerFace, expected);

        const auto faceSet = refined->findAttribute<std::int32_t>("selected");
        ASSERT_TRUE(faceSet);
        EXPECT_EQ(faceSet->faceSetKind(), 2);
        EXPECT_EQ(faceSet->values(), std::vector<std::int32_t>{0});
    }
}

/// The refined point of one coarse element: a face point, an edge point or a moved vertex.
struct Origin {
    // kind says which of face, edge or vertex is meaningful, and the others keep −1.
    enum Kind { Face, Edge, Vertex } kind;
    int face = -1;
    // The edge's ends are stored smaller first, as std::minmax returns them.
    std::pair<int, int> edge{-1, -1};
    int vertex = -1;
};

/// Catmull-Clark level 1 of a closed mesh, from the textbook rules: face points are face
/// centroids; edge points average the edge's ends and its two face points; a vertex of valence
/// n moves to (F + 2R + (n - 3)P) / n, F the mean of its face points and R of its edge midpoints.
std::vector<std::pair<V3f, Origin>> catmullClarkPoints(const std::vector<V3f>& points,
                                                       const Faces& faces) {
    std::vector<std::pair<V3f, Origin>> result;
    std::vector<V3f> facePoints;
    // edgeFaces is keyed by the sorted vertex pair, so both windings of an edge meet in one entry.
    // The edge-point rule below reads two faces from each entry. That holds only on a closed mesh,
    // where every edge has two faces.
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        V3f sum(0.0f);
        for (std::size_t k = 0; k < faces[f].size(); ++k) {
            const int a = faces[f][k];
            const int b = faces[f][(k + 1) % faces[f].size()];
            sum += points[static_cast<std::size_t>(a)];
            edgeFaces[std::minmax(a, b)].push_back(static_cast<int>(f));
        }
        facePoints.push_back(sum / static_cast<float>(faces[f].size()));
        result.push_back({facePoints.back(), {Origin::Face, static_cast<int>(f)}});
    }
    // faceSum and faceCount gather the face points around each vertex. midpointSum and valence
    // gather the edge midpoints, with each edge counted once at both of its ends.
    std::vector<V3f> faceSum(points.size(), V3f(0.0f)), midpointSum(points.size(), V3f(0.0f));
    std::vector<int> faceCount(points.size(), 0), valence(points.size(), 0);
    for (const auto& [edge, adjacent] : edgeFaces) {
        const V3f a = points[static_cast<std::size_t>(edge.first)];
        const V3f b = points[static_cast<std::size_t>(edge.second)];
        const V3f edgePoint = (a + b + facePoints[static_cast<std::size_t>(adjacent[0])] +
                               facePoints[static_cast<std::size_t>(adjacent[1])]) /
                              4.0f;
        Origin origin{Origin::Edge};
        origin.edge = edge;
        result.push_back({edgePoint, origin});
        for (const int end : {edge.first, edge.second}) {
            midpointSum[static_cast<std::size_t>(end)] += (a + b) / 2.0f;
            ++valence[static_cast<std::size_t>(end)];
        }
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (const int vertex : faces[f]) {
            faceSum[static_cast<std::size_t>(vertex)] += facePoints[f];
            ++faceCount[static_cast<std::size_t>(vertex)];
        }
    }
    for (std::size_t vertex = 0; vertex < points.size(); ++vertex) {
        // On the cube every vertex has valence 3, so the (n − 3)P term drops out and the point is
        // (F + 2R) / 3.
        const auto n = static_cast<float>(valence[vertex]);
        const V3f meanFace = faceSum[vertex] / static_cast<float>(faceCount[vertex]);
        const V3f meanMidpoint = midpointSum[vertex] / n;
        Origin origin{Origin::Vertex};
        origin.vertex = static_cast<int>(vertex);
        result.push_back(
            {(meanFace + 2.0f * meanMidpoint + (n - 3.0f) * points[vertex]) / n, origin});
    }
    return result;
}

// The refined cube must have 6 + 12 + 8 = 26 vertices and 24 quads. Each refined vertex must equal
// one reference point. Each quad must run moved vertex, edge point, face point, edge point around
// one corner of its coarse face.
TEST(subdivideMesh, CubeFollowsTheCatmullClarkRules) {
    // Vertex i sits at (x, y, z) = the bits of i mapped to -1 / +1; faces wind outwards.
    std::vector<V3f> points;
    for (int i = 0; i < 8; ++i) {
        // Bit 0 gives x, bit 1 gives y and bit 2 gives z, so vertex 5 = 0b101 is (1, −1, 1).
        points.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    }
    const Faces faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const auto mesh = makeMesh(points, faces, 1);
    addFaceSet(*mesh, "top", {1});
    const auto refined = subdivideMesh(mesh);
    expectQuadMesh(*refined, 24, 26);

    // Each refined vertex is exactly one of the expected points.
    const auto expected = catmullClarkPoints(points, faces);
    std::vector<Origin> origins;
    for (const V3f& point : valuesOf<V3f>(*refined, "P")) {
        const auto match = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
            return e.first.equalWithAbsError(point, kTolerance);
        });
        ASSERT_NE(match, expected.end()) << point;
        origins.push_back(match->second);
    }

    // Each quad runs moved vertex, edge point, face point, edge point around one corner of its
    // coarse face.
    const auto& corners = valuesOf<std::int32_t>(*refined, "vertexId");
    const auto& coarseFaces = valuesOf<std::int32_t>(*refined, "faceIndex");
    for (std::size_t quad = 0; quad < 24; ++quad) {
        SCOPED_TRACE(quad);
        const int face = coarseFaces[quad];
        const std::vector<int>& faceVertices = faces[static_cast<std::size_t>(face)];
        // The face point's corner anchors the quad. The moved vertex lies opposite it at +2, and
        // the edge points sit at +1 and +3.
        int facePointCorner = -1;
        for (int j = 0; j < 4; ++j) {
            const Origin& o = origins[static_cast<std::size_t>(corners[4 * quad + j])];
            if (o.kind == Origin::Face) {
                facePointCorner = j;
            }
        }
        ASSERT_GE(facePointCorner, 0);
        EXPECT_EQ(origins[static_cast<std::size_t>(corners[4 * quad + facePointCorner])].face,
                  face);
        const Origin& moved =
            origins[static_cast<std::size_t>(corners[4 * quad + (facePointCorner + 2) % 4])];
        ASSERT_EQ(moved.kind, Origin::Vertex);
        const auto at = std::find(faceVertices.begin(), faceVertices.end(), moved.vertex);
        ASSERT_NE(at, faceVertices.end());
        const std::size_t k = static_cast<std::size_t>(at - faceVertices.begin());
        // On a quad coarse face the neighbours of position k are k + 1 and k + 3, that is k − 1,
        // modulo 4. The quad's two edge points must come from these two edges.
        const std::set<std::pair<int, int>> faceEdgesAtVertex = {
            std::minmax(moved.vertex, faceVertices[(k + 1) % 4]),
            std::minmax(moved.vertex, faceVertices[(k + 3) % 4])};
        std::set<std::pair<int, int>> quadEdges;
        for (const int j : {1, 3}) {
            const Origin& o =
                origins[static_cast<std::size_t>(corners[4 * quad + (facePointCorner + j) % 4])];
            EXPECT_EQ(o.kind, Origin::Edge);
            quadEdges.insert(o.edge);
        }
        EXPECT_EQ(quadEdges, faceEdgesAtVertex);
    }
}

TEST(subdivideMesh, BoundaryEdgesStaySharpAndBoundaryCornersSmooth) {
    // A 2 x 2 grid whose centre vertex is lifted: smooth boundary rules would lift the rim too.
    const auto mesh = makeGrid(2, 2, 1);
    mesh->findAttribute<V3f>("P")->writableValues()[4].z = 1.0f;
    const auto refined = subdivideMesh(mesh);
    expectQuadMesh(*refined, 16, 25);
    const auto& refinedPoints = valuesOf<V3f>(*refined, "P");

    // The rim follows the boundary curve alone: edge midpoints, 3/4 P + 1/8 of each boundary
    // neighbour at the middle of a side, and 3/4 P + 1/8 of each neighbour at the corners.
    std::vector<V3f> rim;
    // On each side the points at 0.5, 1 and 1.5 are two edge midpoints and the side's middle
    // vertex. That vertex stays put, since 3/4 · (1,0) + 1/8 · ((0,0) + (2,0)) = (1,0).
    for (const float a : {0.0f, 2.0f}) {
        for (const float b : {0.5f, 1.0f, 1.5f}) {
            rim.emplace_back(a, b, 0.0f);
            rim.emplace_back(b, a, 0.0f);
        }
    }
    // These corners come from 3/4 · (0,0) + 1/8 · (1,0) + 1/8 · (0,1) = (0.125, 0.125), and
    // likewise at the other corners.
    for (const V3f& corner : {V3f(0.125f, 0.125f, 0), V3f(1.875f, 0.125f, 0),
                              V3f(0.125f, 1.875f, 0), V3f(1.875f, 1.875f, 0)}) {
        rim.push_back(corner);
    }
    for (const V3f& point : rim) {
        EXPECT_TRUE(contains(refinedPoints, point)) << point;
    }
    EXPECT_FALSE(contains(refinedPoints, V3f(0, 0, 0))) << "a boundary corner was kept sharp";
    // The centre moves by the interior rule: (F + 2R + P) / 4 with F = 1/4, R = 1/2, P = 1.
    EXPECT_TRUE(contains(refinedPoints, V3f(1, 1, 0.5625f)));
}

TEST(subdivideMesh, TextureCoordinatesRefineBilinearlyAndKeepTheirSeams) {
    // Two quads side by side; the right one's texture is shifted by one in u, so the three
    // vertices of the shared edge carry u = 1 on the left and u = 2 on the right.
    const auto mesh = makeGrid(2, 1, 1);
    // Corners 4 to 7 belong to face 1, since makeMesh lays corners out face by face.
    auto& u = mesh->findAttribute<float>("u")->writableValues();
    for (std::size_t corner = 4; corner < 8; ++corner) {
        u[corner] += 1.0f;
    }
    addFaceSet(*mesh, "all", {0, 1});
    const auto refined = subdivideMesh(mesh);
    // Two quads at level 1 give 8 quads over a 5 × 3 lattice of 15 vertices.
    expectQuadMesh(*refined, 8, 15);

    const auto& corners = valuesOf<std::int32_t>(*refined, "vertexId");
    const auto& coarseFaces = valuesOf<std::int32_t>(*refined, "faceIndex");
    const auto& refinedU = valuesOf<float>(*refined, "u");
    const auto& refinedV = valuesOf<float>(*refined, "v");
    // uvsOfFace gathers (u, v) per coarse face. facesAndUOfVertex gathers (face, u) per refined
    // vertex, which finds the vertices shared by both faces.
    std::map<int, std::set<std::pair<float, float>>> uvsOfFace;
    std::map<std::int32_t, std::set<std::pair<int, float>>> facesAndUOfVertex;
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        const int face = coarseFaces[corner / 4];
        uvsOfFace[face].insert({refinedU[corner], refinedV[corner]});
        facesAndUOfVertex[corners[corner]].insert({face, refinedU[corner]});
    }
    // Bilinear: each coarse face holds exactly the 3 x 3 lattice of its own texture square.
    for (int face = 0; face < 2; ++face) {
        std::set<std::pair<float, float>> lattice;
        for (const float du : {0.0f, 0.5f, 1.0f}) {
            for (const float v : {0.0f, 0.5f, 1.0f}) {
                // Face 0 spans u from 0 to 1 and face 1, after the shift, u from 2 to 3, each with
                // v from 0 to 1.
                lattice.insert({static_cast<float>(2 * face) + du, v});
            }
        }
        EXPECT_EQ(uvsOfFace[face], lattice) << "face " << face;
    }
    // The shared edge's refined vertices are still shared, with u = 1 on one side, 2 on the other.
    int seamVertices = 0;
    for (const auto& [vertex, facesAndU] : facesAndUOfVertex) {
        if (facesAndU.size() > 1) {
            ++seamVertices;
            EXPECT_EQ(facesAndU, (std::set<std::pair<int, float>>{{0, 1.0f}, {1, 2.0f}}))
                << "vertex " << vertex;
        }
    }
    // The three are the ends and the middle of the shared edge at x = 1.
    EXPECT_EQ(seamVertices, 3);
}

// Level 2 on a 2 × 2 grid gives 64 quads and 81 vertices. Besides topology, P, u and v, only N and
// the vertex-sized float and vector kobuAttribute_ attributes with a name after the prefix come
// through. The per-face, integer, empty-suffix, unprefixed, width and subd attributes are dropped.
// Nref, holding 3 values for 9 vertices, is named on stderr.
TEST(subdivideMesh, CarriesVertexAttributesAndDropsEverythingElse) {
    const auto mesh = makeGrid(2, 2, 2);
    mesh->findAttribute<V3f>("P")->writableValues()[4].z = 1.0f;
    const std::vector<V3f> points = mesh->findAttribute<V3f>("P")->values();
    std::vector<float> x;
    std::vector<V3f> doubled;
    for (const V3f& p : points) {
        x.push_back(p.x);
        doubled.push_back(2.0f * p);
    }
    const std::vector<float> perFace(4, 1.0f);
    setValues(*mesh, "N", doubled);
    setValues(*mesh, "Nref", std::vector<V3f>(3, V3f(0, 0, 1)));
    setValues(*mesh, "kobuAttribute_mass", x);
    setValues(*mesh, "kobuAttribute_tint", doubled);
    setValues(*mesh, "kobuAttributeMass", x);
    setValues(*mesh, "kobuAttribute_", x);
    setValues(*mesh, "kobuAttribute_perFace", perFace);
    setValues(*mesh, "kobuAttribute_count", std::vector<std::int32_t>(points.size(), 1));
    setValues(*mesh, "width", x);
    setValues(*mesh, "subd", std::vector<std::int32_t>{1});
    mesh->setWorldMatrix(Imath::M44f().setTranslation(V3f(1, 2, 3)));
    mesh->setMetaData("source_object", "body");
    mesh->setObjectId(3);

    testing::internal::CaptureStderr();
    const auto refined = subdivideMesh(mesh);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"Nref\""), std::string::npos) << errors;

    std::set<std::string> names;
    refined->attributeNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"objectId", "numFaceVertices", "vertexId", "P", "N",
                                            "u", "v", "kobuAttribute_mass", "kobuAttribute_tint"}));
    for (const auto& entry : refined->attributes()) {
        EXPECT_EQ(entry.second->temporalType(), HX::Static) << entry.first;
    }
    EXPECT_EQ(refined->name(), "mesh");
    EXPECT_EQ(refined->type(), HX::Mesh);
    // objectId is among the attribute names, yet getObjectId() is −1, so the input's id 3 is not
    // carried over.
    EXPECT_EQ(refined->getObjectId(), -1);
    EXPECT_EQ(refined->getMetaData("source_object", ""), "");
    EXPECT_NE(refined->identifier(), mesh->identifier());

    // The same weights refine every vertex attribute; normals are not renormalised.
    const auto& refinedPoints = valuesOf<V3f>(*refined, "P");
    const auto& normals = valuesOf<V3f>(*refined, "N");
    const auto& mass = valuesOf<float>(*refined, "kobuAttribute_mass");
    const auto& tint = valuesOf<V3f>(*refined, "kobuAttribute_tint");
    ASSERT_EQ(refinedPoints.size(), 81u);
    ASSERT_EQ(normals.size(), 81u);
    ASSERT_EQ(mass.size(), 81u);
    ASSERT_EQ(tint.size(), 81u);
    // With N and tint set to 2P and mass set to x, refining them with P's weights must give twice
    // the refined P and the refined P's x.
    for (std::size_t vertex = 0; vertex < refinedPoints.size(); ++vertex) {
        EXPECT_TRUE(normals[vertex].equalWithAbsError(2.0f * refinedPoints[vertex], kTolerance));
        EXPECT_TRUE(tint[vertex].equalWithAbsError(2.0f * refinedPoints[vertex], kTolerance));
        EXPECT_NEAR(mass[vertex], refinedPoints[vertex].x, kTolerance);
    }
}

// Each edit spoils a 2 × 1 grid, and subdivideMesh must return the very same pointer. It prints
// the "used unsubdivided" error for every case except levels 0 and below, which pass silently. A
// null mesh comes back null.
TEST(subdivideMesh, UnusableMeshesAreReportedAndReturnedAsTheyAre) {
    using Edit = std::function<void(GeoObject&)>;
    const auto setLevel = [](int level) {
        return [level](GeoObject& m) {
            setValues(m, "kobuSubdivisionIterations", std::vector<std::int32_t>{level});
        };
    };
    struct Case {
        const char* label;
        Edit edit;
        bool reported;
    };
    const Case cases[] = {
        {"level 0", setLevel(0), false},
        {"negative level", setLevel(-3), false},
        {"level past the library's range", setLevel(16), true},
        {"level too deep to index", setLevel(15), true},
        {"no u", [](GeoObject& m) { m.removeAttribute("u"); }, true},
        {"v of the wrong type", [](GeoObject& m) { setValues(m, "v", std::vector<V3f>(8)); }, true},
        {"u short", [](GeoObject& m) { setValues(m, "u", std::vector<float>(7)); }, true},
        {"float face set",
         [](GeoObject& m) {
             setValues(m, "selected", std::vector<float>{0.0f});
             m.getAttribute("selected")->setFaceSetKind(1);
         },
         true},
        {"no P", [](GeoObject& m) { m.removeAttribute("P"); }, true},
        {"empty P", [](GeoObject& m) { setValues(m, "P", std::vector<V3f>()); }, true},
        {"no vertexId", [](GeoObject& m) { m.removeAttribute("vertexId"); }, true},
        {"no faces",
         [](GeoObject& m) {
             setValues(m, "numFaceVertices", std::vector<std::int32_t>());
             setValues(m, "vertexId", std::vector<std::int32_t>());
             setValues(m, "u", std::vector<float>());
             setValues(m, "v", std::vector<float>());
         },
         true},
        {"face sizes beyond the corners",
         [](GeoObject& m) {
             setValues(m, "numFaceVertices", std::vector<std::int32_t>{4, 5});
         },
         true},
        {"face sizes short of the corners",
         [](GeoObject& m) {
             setValues(m, "numFaceVertices", std::vector<std::int32_t>{4, 3});
         },
         true},
        {"two-corner face",
         [](GeoObject& m) {
             setValues(m, "numFaceVertices", std::vector<std::int32_t>{6, 2});
         },
         true},
        {"negative face size",
         [](GeoObject& m) {
             setValues(m, "numFaceVertices", std::vector<std::int32_t>{-4, 12});
         },
         true},
        {"corner past the last vertex",
         [](GeoObject& m) { m.findAttribute<std::int32_t>("vertexId")->writableValues()[5] = 6; },
         true},
        {"negative corner",
         [](GeoObject& m) { m.findAttribute<std::int32_t>("vertexId")->writableValues()[0] = -1; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mesh = makeGrid(2, 1, 1);
        c.edit(*mesh);
        testing::internal::CaptureStderr();
        const auto result = subdivideMesh(mesh);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, mesh);
        if (c.reported) {
            EXPECT_NE(errors.find("ERROR Mesh \"mesh\" is used unsubdivided: "), std::string::npos)
                << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
    }
    EXPECT_FALSE(subdivideMesh(nullptr));
}

}  // namespace
