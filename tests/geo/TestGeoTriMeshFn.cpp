/*
 * Tests GeoTriMeshFn, which validates a polygon mesh, splits each face into a fan of triangles
 * with shared edges, per-triangle texture directions and per-vertex adjacency, and answers
 * closest-point queries. After buildTransforms it also holds per-vertex motion offsets and
 * per-corner rotations from a rest pose to the current "P" and "N". create returns null and logs
 * an error for meshes it refuses. Closest points are checked against an independent brute-force
 * scan, and further tests compare single-thread with many-thread results and fix what an
 * incomplete pose leaves behind.
 */
#include "geo/GeoTriMeshFn.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <ImathMatrix.h>
#include <ImathQuat.h>
#include <gtest/gtest.h>

#include "ExpectNear.h"
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "../fixtures/TestMeshes.h"

namespace {

using kobu_test::expectNear;

using HX::GeoObject;
using HX::GeoTriMeshFn;
using Imath::M33f;
using Imath::V3d;
using Imath::V3f;

// Returns the stored vector for writing; the attribute must exist, since the found pointer is used
// without a check.
std::vector<V3f>& vectors(GeoObject& mesh, const char* name) {
    return mesh.findAttribute<V3f>(name)->writableValues();
}

/// A quad, a two-corner face and a pentagon, side by side.
kobu_test::MeshData mixedFaces() {
    // Corners run 0-3 for the quad, 4-5 for the two-corner face and 6-10 for the pentagon, which
    // the expected triangles below rely on.
    kobu_test::MeshData data;
    kobu_test::appendPlanarFace(data, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    kobu_test::appendPlanarFace(data, {{2, 0, 0}, {3, 0, 0}});
    kobu_test::appendPlanarFace(data, {{5, 0, 0}, {6, 1, 0}, {5, 2, 0}, {4, 2, 0}, {4, 1, 0}});
    return data;
}

TEST(GeoTriMeshFn, TriangulatesFacesAsFansAndSharesEdges) {
    kobu_test::MeshData data = mixedFaces();
    // Cutting the last value leaves corner 10 without a "u" entry.
    data.u.resize(data.u.size() - 1);  // the pentagon's last corner has no u
    const auto fn = GeoTriMeshFn::create(kobu_test::makeMesh("mixed", data));
    ASSERT_TRUE(fn);

    // A face of n corners gives n - 2 triangles fanned from its first corner: the quad gives two
    // from corner 0, the two-corner face none, the pentagon three from corner 6.
    const std::vector<std::vector<int>> expectedCorners = {
        {0, 1, 2}, {0, 2, 3}, {6, 7, 8}, {6, 8, 9}, {6, 9, 10}};
    ASSERT_EQ(fn->triangleCount(), expectedCorners.size());
    for (std::size_t t = 0; t < fn->triangleCount(); ++t) {
        const GeoTriMeshFn::Triangle& triangle = fn->triangle(t);
        EXPECT_EQ(triangle.index, static_cast<std::int64_t>(t));
        EXPECT_EQ(triangle.faceId, t < 2 ? 0 : 2) << "the two-corner face still counts";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(triangle.vertexIds[k], expectedCorners[t][k]);
            EXPECT_EQ(fn->cornerVertex(t, k).index, expectedCorners[t][k]);
        }
        EXPECT_EQ(triangle.normal, V3f(0, 0, 1));
    }
    // Triangle 1 is corners 0, 2, 3, so u[1] reads corner 2 and v[2] reads corner 3; triangle 4's
    // third corner is corner 10, the one cut from "u".
    EXPECT_EQ(fn->triangle(1).u[1], 1.0f);
    EXPECT_EQ(fn->triangle(1).v[2], 1.0f);
    EXPECT_EQ(fn->triangle(4).u[2], 0.0f) << "a corner beyond \"u\" reads 0";
    EXPECT_EQ(fn->triangle(4).v[2], 1.0f);

    // The quad's diagonal 0-2 is one edge, created by the first triangle, shared by the second.
    const GeoTriMeshFn::Edge& diagonal = fn->edge(fn->triangle(0).edges[2]);
    EXPECT_EQ(fn->triangle(1).edges[0], fn->triangle(0).edges[2]);
    EXPECT_EQ(diagonal.firstTriangle, 0);
    EXPECT_EQ(diagonal.secondTriangle, 1);
    // Edge 0 of triangle 0 is the quad's outer side 0-1, which no other triangle uses.
    EXPECT_EQ(fn->edge(fn->triangle(0).edges[0]).secondTriangle, GeoTriMeshFn::kNone);
    // The quad gives 4 sides plus 1 diagonal and the pentagon 5 sides plus 2 diagonals.
    EXPECT_EQ(fn->edgeCount(), 5u + 7u);
    EXPECT_EQ(std::vector<int>(fn->vertexTriangles(0).begin(), fn->vertexTriangles(0).end()),
              (std::vector<int>{0, 1}));
    // Vertex 0 touches edges 0-1, 0-2 and 0-3.
    EXPECT_EQ(fn->vertexEdges(0).size(), 3u);
    // Vertex 4 belongs only to the two-corner face, which yields no triangle.
    EXPECT_TRUE(fn->vertexTriangles(4).empty());

    EXPECT_FLOAT_EQ(fn->triangleArea(0), 0.5f);
    float pentagonArea = 0.0f;
    for (std::size_t t = 2; t < 5; ++t) {
        pentagonArea += fn->triangleArea(t);
    }
    // The fan's triangles have areas 1, 1 and 0.5, which equals the pentagon's area by the
    // shoelace formula.
    EXPECT_FLOAT_EQ(pentagonArea, 2.5f);

    auto mesh = kobu_test::makeMesh("indexed", mixedFaces());
    // With one "faceIndex" value per face, face ids come from it: triangle 1 belongs to face 0 and
    // reads 7, triangle 3 belongs to face 2 and reads 9.
    mesh->createAttribute<std::int32_t>("faceIndex", 0, HX::Static)->writableValues() = {7, 8, 9};
    const auto indexed = GeoTriMeshFn::create(mesh);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->triangle(1).faceId, 7);
    EXPECT_EQ(indexed->triangle(3).faceId, 9);
}

TEST(GeoTriMeshFn, TangentDirectionsFollowTextureCoordinates) {
    struct Case {
        const char* label;
        std::vector<float> u;
        std::vector<float> v;
        V3f uDirection;
        std::optional<V3f> vDirection;
    };
    // Over the quad's corners (0,0), (1,0), (1,1), (0,1) the diagonal chart has u = x + y and v =
    // y - x; with v constant the chart is degenerate and even the u direction comes back as zero,
    // while the v direction is not checked.
    const Case cases[] = {
        {"u = x, v = y", {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0}, V3f(0, 1, 0)},
        {"u = 1 - x", {1, 0, 0, 1}, {0, 0, 1, 1}, {-1, 0, 0}, V3f(0, 1, 0)},
        {"u = y, v = x", {0, 0, 1, 1}, {0, 1, 1, 0}, {0, 1, 0}, V3f(1, 0, 0)},
        {"v constant", {0, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0}, std::nullopt},
        // A rotated chart: u and v grow along the diagonals.
        {"diagonal chart",
         {0, 1, 2, 1},
         {0, -1, 0, 1},
         V3f(1, 1, 0).normalized(),
         V3f(-1, 1, 0).normalized()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mesh = kobu_test::quadMesh();
        mesh->findAttribute<float>("u")->writableValues() = c.u;
        mesh->findAttribute<float>("v")->writableValues() = c.v;
        const auto fn = GeoTriMeshFn::create(mesh);
        ASSERT_TRUE(fn);
        for (std::size_t t = 0; t < fn->triangleCount(); ++t) {
            expectNear(fn->triangle(t).uDirection, c.uDirection, 1e-6f);
            if (c.vDirection) {
                expectNear(fn->triangle(t).vDirection, *c.vDirection, 1e-6f);
            }
        }
    }
}

TEST(GeoTriMeshFn, RejectsMeshesItCannotTriangulateSafely) {
    struct Case {
        const char* label;
        std::function<void(GeoObject&)> damage;
        const char* reason;
    };
    const auto setInts = [](const char* name, std::vector<std::int32_t> values) {
        return [name, values](GeoObject& mesh) {
            mesh.createAttribute<std::int32_t>(name, 0, HX::Static)->writableValues() = values;
        };
    };
    const auto remove = [](const char* name) {
        return [name](GeoObject& mesh) { mesh.removeAttribute(name); };
    };
    // Each case breaks a fresh quad in one way: vertex id 4 points past its four points, five
    // corners or 4 + 3 corners exceed the four stored, and an empty "faceIndex" is shorter than
    // the one face.
    const Case cases[] = {
        {"no positions", remove("P"), "no Vector attribute \"P\""},
        {"no normals", remove("N"), "no Vector attribute \"N\""},
        {"no vertexId", remove("vertexId"), "\"vertexId\""},
        {"no numFaceVertices", remove("numFaceVertices"), "\"numFaceVertices\""},
        {"no u", remove("u"), "\"u\""},
        {"no v", remove("v"), "\"v\""},
        {"vertexId of the wrong type",
         [](GeoObject& mesh) { mesh.createAttribute<float>("vertexId", 4, HX::Static); },
         "\"vertexId\""},
        {"vertex id past the points", setInts("vertexId", {0, 1, 2, 4}), "outside"},
        {"negative vertex id", setInts("vertexId", {0, 1, -1, 3}), "outside"},
        {"face past the corners", setInts("numFaceVertices", {5}), "corners"},
        {"corners of later faces past the end", setInts("numFaceVertices", {4, 3}), "corners"},
        {"negative face size", setInts("numFaceVertices", {-1, 4}), "negative"},
        {"short faceIndex", setInts("faceIndex", {}), "\"faceIndex\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mesh = kobu_test::quadMesh("broken");
        c.damage(*mesh);
        // stderr is captured around create so the logged refusal and its reason can be searched.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(GeoTriMeshFn::create(mesh));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR Mesh \"broken\" cannot be used as a surface"), std::string::npos)
            << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    testing::internal::CaptureStderr();
    // A null mesh is refused with an error too.
    EXPECT_FALSE(GeoTriMeshFn::create(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR"), std::string::npos);
}

TEST(GeoTriMeshFn, FallsBackToDefaultAttributeNames) {
    const auto mesh = kobu_test::quadMesh();
    vectors(*mesh, "P")[2] = V3f(1, 1, 5);
    mesh->createAttribute<V3f>("Pref", 0, HX::Static)->writableValues() =
        kobu_test::quadMesh()->findAttribute<V3f>("P")->values();
    // With "Pref" present positions come from it, so vertex 2 keeps z = 0; with an unknown name
    // they fall back to "P", where vertex 2 was lifted to z = 5. "Nref" is absent in both calls.
    EXPECT_EQ(GeoTriMeshFn::create(mesh, "Pref", "Nref")->vertex(2).position, V3f(1, 1, 0));
    EXPECT_EQ(GeoTriMeshFn::create(mesh, "missing", "Nref")->vertex(2).position, V3f(1, 1, 5));
}

/// Squared distance from `p` to the segment [a, b], in double precision.
double segmentDistanceSquared(const V3d& p, const V3d& a, const V3d& b) {
    const V3d ab = b - a;
    const double length2 = ab.length2();
    // t is the projection of p onto the segment's line, clamped to [0, 1]; a zero-length segment
    // collapses to a.
    const double t = length2 > 0.0 ? std::clamp(((p - a) ^ ab) / length2, 0.0, 1.0) : 0.0;
    return (p - (a + t * ab)).length2();
}

/// Squared distance from `p` to a triangle: the plane distance when the projection falls
/// inside, else the nearest edge. Deliberately unlike the region method under test.
double triangleDistanceSquared(const V3f& point, const V3f& a0, const V3f& b0, const V3f& c0) {
    const V3d p(point), a(a0), b(b0), c(c0);
    // n is the unnormalised face normal; in Imath ^ is the dot product and % the cross product.
    const V3d n = (b - a) % (c - a);
    if (n.length2() > 0.0) {
        // q is p projected onto the triangle's plane.
        const V3d q = p - (((p - a) ^ n) / n.length2()) * n;
        // q is inside when it lies on the inner side of all three edges; a zero-area triangle
        // skips this and uses its edges only.
        const bool inside = (((b - a) % (q - a)) ^ n) >= 0.0 && (((c - b) % (q - b)) ^ n) >= 0.0 &&
                            (((a - c) % (q - c)) ^ n) >= 0.0;
        if (inside) {
            return (p - q).length2();
        }
    }
    return std::min({segmentDistanceSquared(p, a, b), segmentDistanceSquared(p, b, c),
                     segmentDistanceSquared(p, c, a)});
}

// Random queries in the cube [-1.6, 1.6] are compared with two scans: the best distance over
// triangles that touch the nearest vertex, which closestPoint must reproduce, and the best over
// all triangles, which no answer may beat.
void checkClosestPointsAgainstBruteForce(const GeoTriMeshFn& fn, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> coordinate(-1.6f, 1.6f);
    const std::vector<V3f>& positions = fn.positionAttribute()->values();
    int checked = 0;
    for (int q = 0; q < 300; ++q) {
        const V3f query(coordinate(engine), coordinate(engine), coordinate(engine));
        // The nearest vertex by a full scan; a near tie would make the expected set ambiguous.
        std::vector<std::pair<float, int>> byDistance;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            byDistance.emplace_back((positions[i] - query).length2(), static_cast<int>(i));
        }
        std::partial_sort(byDistance.begin(), byDistance.begin() + 2, byDistance.end());
        // When the two nearest vertices are within 1e-4 in squared distance, which one counts as
        // nearest is unclear, so the query is skipped.
        if (byDistance[1].first - byDistance[0].first < 1e-4f) {
            continue;
        }
        const int nearestVertex = byDistance[0].second;
        double aroundNearest = std::numeric_limits<double>::max();
        double overall = std::numeric_limits<double>::max();
        for (std::size_t t = 0; t < fn.triangleCount(); ++t) {
            const auto& ids = fn.triangle(t).vertexIds;
            const double d = triangleDistanceSquared(query, positions[ids[0]], positions[ids[1]],
                                                     positions[ids[2]]);
            overall = std::min(overall, d);
            if (std::count(std::begin(ids), std::end(ids), nearestVertex) > 0) {
                aroundNearest = std::min(aroundNearest, d);
            }
        }

        V3f closest, normal, weights;
        int triangle = -1;
        ASSERT_TRUE(fn.closestPoint(query, closest, normal, weights, triangle));
        ASSERT_GE(triangle, 0);
        const double found = (closest - query).length2();
        EXPECT_NEAR(found, aroundNearest, 1e-5 * (1.0 + aroundNearest)) << "query " << query;
        EXPECT_GE(found, overall - 1e-5) << "no point is closer than the closest on any triangle";

        V3f onTriangle(0.0f);
        // The weights must be barycentric, each in [0, 1] with sum 1, and rebuild the returned
        // point from the triangle's corners.
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(weights[k], -1e-6f);
            EXPECT_LE(weights[k], 1.0f + 1e-6f);
            onTriangle += weights[k] * fn.cornerVertex(triangle, k).position;
        }
        EXPECT_NEAR(weights[0] + weights[1] + weights[2], 1.0f, 1e-6f);
        expectNear(onTriangle, closest, 1e-5f);
        EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
        ++checked;
    }
    // At most 50 of the 300 queries may be skipped as ties.
    EXPECT_GT(checked, 250) << "too many queries skipped as ties";
}

/// One triangle: every query meets it in one of the seven regions around it, with no
/// neighbour to hide a wrong answer on a shared edge.
GeoTriMeshFn::Ptr singleTriangle(const V3f& a, const V3f& b, const V3f& c) {
    kobu_test::MeshData data;
    data.positions = {a, b, c};
    // The face normal gets a 1e-3 nudge in z, so the collinear triangle, whose cross product is
    // zero, still has a non-zero normal.
    data.normals.assign(3, ((b - a) % (c - a)).normalized() + V3f(0.0f, 0.0f, 1e-3f));
    data.faceSizes = {3};
    data.vertexIds = {0, 1, 2};
    data.u = {0, 1, 0};
    data.v = {0, 0, 1};
    return GeoTriMeshFn::create(kobu_test::makeMesh("triangle", data));
}

// From the third point, the two edges have dot product -2.25 + 0.06 + 0.04 = -2.15, so that angle
// is obtuse.
const V3f kObtuse[3] = {{-1.5f, 0, 0}, {1.5f, 0.1f, 0}, {0, 0.3f, 0.2f}};

TEST(GeoTriMeshFn, ClosestPointMatchesBruteForceScan) {
    const struct {
        const char* label;
        GeoTriMeshFn::Ptr fn;
    } surfaces[] = {
        {"sphere", GeoTriMeshFn::create(kobu_test::uvSphereMesh(10, 14))},
        {"cube", GeoTriMeshFn::create(kobu_test::cubeMesh())},
        {"acute triangle", singleTriangle(V3f(-1, -1, 0), V3f(1, -0.8f, 0.2f), V3f(0, 1, -0.1f))},
        // The obtuse corner in each position opens the edge cases of each region.
        {"obtuse at corner 2", singleTriangle(kObtuse[0], kObtuse[1], kObtuse[2])},
        {"obtuse at corner 0", singleTriangle(kObtuse[2], kObtuse[0], kObtuse[1])},
        {"obtuse at corner 1", singleTriangle(kObtuse[1], kObtuse[2], kObtuse[0])},
        {"collinear triangle", singleTriangle(V3f(-1, 0, 0), V3f(1, 0, 0), V3f(0.2f, 0, 0))}};
    // Each surface gets its own seed, so the query sets differ but repeat from run to run.
    std::uint32_t seed = 1;
    for (const auto& surface : surfaces) {
        SCOPED_TRACE(surface.label);
        ASSERT_TRUE(surface.fn);
        checkClosestPointsAgainstBruteForce(*surface.fn, seed++);
    }
}

TEST(GeoTriMeshFn, ClosestPointHonoursTheDirectionFilter) {
    const auto quad = GeoTriMeshFn::create(kobu_test::quadMesh());
    V3f closest(-9.0f), normal(-9.0f), weights(-9.0f);
    int triangle = -1;
    // The quad lies at z = 0 with normal (0, 0, 1); the direction (0, 0, -1) rejects it, and the
    // outputs keep their -9 markers.
    EXPECT_FALSE(quad->closestPoint(V3f(0.5f, 0.2f, 1.0f), closest, normal, weights, triangle,
                                    V3f(0, 0, -1)));
    EXPECT_EQ(triangle, -1);
    EXPECT_EQ(closest, V3f(-9.0f)) << "nothing is written without a result";
    ASSERT_TRUE(quad->closestPoint(V3f(0.5f, 0.2f, 1.0f), closest, normal, weights, triangle,
                                   V3f(0, 0, 1)));
    EXPECT_EQ(triangle, 0);
    expectNear(closest, V3f(0.5f, 0.2f, 0.0f), 1e-6f);
    // Triangle 0 spans (0,0), (1,0), (1,1): x = w1 + w2 = 0.5 and y = w2 = 0.2 give w1 = 0.3 and
    // w0 = 0.5.
    expectNear(weights, V3f(0.5f, 0.3f, 0.2f), 1e-6f);
    EXPECT_EQ(normal, V3f(0, 0, 1));

    // Inside the cube near its +x face: undirected, that face wins; directed upwards (and
    // slightly away from +x), the top face does.
    const auto cube = GeoTriMeshFn::create(kobu_test::cubeMesh());
    const V3f inside(0.95f, 0.5f, 0.1f);
    ASSERT_TRUE(cube->closestPoint(inside, closest, normal, weights, triangle));
    EXPECT_EQ(cube->triangle(triangle).faceId, 5);
    expectNear(closest, V3f(1.0f, 0.5f, 0.1f), 1e-6f);
    // The +x face's normal gives (1,0,0)·(-0.1,1,0) = -0.1 and is passed over, while the top face
    // gives 1 and is accepted.
    ASSERT_TRUE(cube->closestPoint(inside, closest, normal, weights, triangle, V3f(-0.1f, 1, 0)));
    EXPECT_EQ(cube->triangle(triangle).faceId, 3);
    expectNear(closest, V3f(0.95f, 1.0f, 0.1f), 1e-6f);
}

TEST(GeoTriMeshFn, RestPoseEqualToCurrentPoseGivesIdentityAndZeroMotion) {
    const auto mesh = kobu_test::uvSphereMesh(8, 12);
    kobu_test::addRestPose(*mesh);
    const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
    fn->buildTransforms();
    ASSERT_TRUE(fn->transformsBuilt());
    // After buildTransforms there is one offset per vertex; with no motion every offset is zero
    // and every rotation the identity.
    ASSERT_EQ(fn->motionOffsets().size(), fn->vertexCount());
    for (const V3f& offset : fn->motionOffsets()) {
        EXPECT_EQ(offset, V3f(0.0f));
    }
    for (std::size_t t = 0; t < fn->triangleCount(); ++t) {
        for (const M33f& rotation : fn->triangle(t).rotations) {
            expectNear(rotation, M33f(), 1e-5f);
        }
    }
    // Away from the poles, the u tangent runs along the lines of latitude towards growing
    // longitude, and the v tangent towards the north pole.
    for (std::size_t i = 1; i + 1 < fn->vertexCount(); ++i) {
        const V3f& p = fn->vertex(i).position;
        const V3f east = V3f(-p.y, p.x, 0.0f).normalized();
        const V3f north = (p % east).normalized();
        EXPECT_GT(fn->vertex(i).uTangent ^ east, 0.95f) << "vertex " << i;
        EXPECT_GT(fn->vertex(i).vTangent ^ north, 0.95f) << "vertex " << i;
    }
}

TEST(GeoTriMeshFn, VertexTangentsAlignMirroredCharts) {
    // Two quads side by side whose u runs towards their shared edge from both sides.
    kobu_test::MeshData data;
    kobu_test::appendPlanarFace(data, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    kobu_test::appendPlanarFace(data, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    // Vertices 1 and 2 are shared through "vertexId", and the second quad's u falls from 1 to 0
    // along x, so its triangles point u along -x.
    data.u = {0, 1, 1, 0, 1, 0, 0, 1};
    data.vertexIds = {0, 1, 2, 3, 1, 5, 6, 2};
    const auto mesh = kobu_test::makeMesh("mirrored", data);
    kobu_test::addRestPose(*mesh);
    const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
    fn->buildTransforms();
    EXPECT_EQ(fn->triangle(2).uDirection, V3f(-1, 0, 0));
    // The shared vertex takes the direction of its first triangle, not a cancelled sum.
    expectNear(fn->vertex(1).uTangent, V3f(1, 0, 0), 1e-6f);
    expectNear(fn->vertex(1).vTangent, V3f(0, 1, 0), 1e-6f);
    expectNear(fn->vertex(5).uTangent, V3f(-1, 0, 0), 1e-6f);
}

TEST(GeoTriMeshFn, RigidMotionGivesThatRotationAtEveryCorner) {
    const auto mesh = kobu_test::uvSphereMesh(8, 12);
    kobu_test::addRestPose(*mesh);
    Imath::Quatf turn;
    turn.setAxisAngle(V3f(0.3f, -1.0f, 0.6f).normalized(), 2.1f);
    const M33f rotation = turn.toMatrix33();
    const V3f translation(0.5f, -2.0f, 3.0f);
    for (V3f& p : vectors(*mesh, "P")) {
        // The same rotation and translation move every point and normal, a rigid motion whose
        // rotation each corner should recover.
        p = p * rotation + translation;
    }
    for (V3f& n : vectors(*mesh, "N")) {
        n = n * rotation;
    }
    const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
    fn->buildTransforms();
    const std::vector<V3f>& rest = mesh->findAttribute<V3f>("Pref")->values();
    const std::vector<V3f>& current = mesh->findAttribute<V3f>("P")->values();
    for (std::size_t i = 0; i < fn->vertexCount(); ++i) {
        EXPECT_EQ(fn->motionOffsets()[i], current[i] - rest[i]);
        EXPECT_EQ(fn->motionOffset(i), current[i] - rest[i]);
    }
    // An index past the last vertex gives a zero offset.
    EXPECT_EQ(fn->motionOffset(fn->vertexCount()), V3f(0.0f));
    for (std::size_t t = 0; t < fn->triangleCount(); ++t) {
        for (const M33f& corner : fn->triangle(t).rotations) {
            expectNear(corner, rotation, 1e-4f);
        }
    }
}

TEST(GeoTriMeshFn, IncompletePosesLeaveTheMotionNeutral) {
    struct Case {
        const char* label;
        std::vector<const char*> removed;
        bool resizeNormals;
        std::size_t offsets;
        bool reportsError;
    };
    // The quad has four points.
    const Case cases[] = {{"no Pref", {"Pref"}, false, 4, false},
                          {"no Nref", {"Nref"}, false, 4, false},
                          {"no N", {"N"}, false, 0, false},
                          {"no P", {"P"}, false, 0, false},
                          {"N of another size", {}, true, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mesh = kobu_test::quadMesh("pose");
        kobu_test::addRestPose(*mesh);
        // Vertex 0 is moved and its normal turned, so any real motion would show as a non-zero
        // offset or rotation.
        vectors(*mesh, "P")[0] = V3f(0.0f, 0.0f, 1.0f);
        vectors(*mesh, "N")[0] = V3f(0.0f, 1.0f, 0.0f);
        // The function set itself reads the rest pose, which stays complete.
        const auto fn = GeoTriMeshFn::create(mesh, "Pref", "Nref");
        // Removal happens after create, so create succeeds and only buildTransforms sees the gap.
        for (const char* name : c.removed) {
            mesh->removeAttribute(name);
        }
        if (c.resizeNormals) {
            vectors(*mesh, "N").resize(3);
        }
        testing::internal::CaptureStderr();
        fn->buildTransforms();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("ERROR Mesh \"pose\"") != std::string::npos, c.reportsError) << log;
        ASSERT_EQ(fn->motionOffsets().size(), c.offsets);
        for (const V3f& offset : fn->motionOffsets()) {
            EXPECT_EQ(offset, V3f(0.0f));
        }
        for (std::size_t t = 0; t < fn->triangleCount(); ++t) {
            for (const M33f& corner : fn->triangle(t).rotations) {
                EXPECT_EQ(corner, M33f());
            }
        }
        // Vertex tangents stay zero, showing they were not built for an incomplete pose.
        EXPECT_EQ(fn->vertex(1).uTangent, V3f(0.0f));
    }
}

TEST(GeoTriMeshFn, ParallelResultsEqualSingleThreadResults) {
    // Each call builds a jittered sphere from the same seed, so both function sets start from
    // identical data.
    const auto makeMoved = [] {
        const auto mesh = kobu_test::uvSphereMesh(24, 32);
        kobu_test::addRestPose(*mesh);
        std::mt19937 engine(5);
        std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
        for (V3f& p : vectors(*mesh, "P")) {
            p += V3f(jitter(engine), jitter(engine), jitter(engine));
        }
        for (V3f& n : vectors(*mesh, "N")) {
            n = (n + V3f(jitter(engine), jitter(engine), jitter(engine))).normalized();
        }
        return GeoTriMeshFn::create(mesh, "Pref", "Nref");
    };
    const auto serial = makeMoved();
    {
        // The serial reference is built with parallelism capped at one; results below are compared
        // exactly, not within a tolerance.
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        serial->buildTransforms();
    }
    const auto parallel = makeMoved();
    // Several threads racing to build: one builds, the others wait for it.
    tbb::parallel_for(0, 8, [&](int) { parallel->buildTransforms(); });

    EXPECT_EQ(parallel->motionOffsets(), serial->motionOffsets());
    for (std::size_t t = 0; t < serial->triangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(parallel->triangle(t).rotations[k], serial->triangle(t).rotations[k]);
        }
    }
    for (std::size_t i = 0; i < serial->vertexCount(); ++i) {
        EXPECT_EQ(parallel->vertex(i).uTangent, serial->vertex(i).uTangent);
        EXPECT_EQ(parallel->vertex(i).vTangent, serial->vertex(i).vTangent);
    }

    std::mt19937 engine(6);
    std::uniform_real_distribution<float> coordinate(-1.5f, 1.5f);
    std::vector<V3f> queries(2000);
    for (V3f& q : queries) {
        q = V3f(coordinate(engine), coordinate(engine), coordinate(engine));
    }
    const auto closestPoints = [&](const GeoTriMeshFn& fn, std::vector<V3f>& out) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, queries.size()), [&](const auto& range) {
                for (std::size_t q = range.begin(); q != range.end(); ++q) {
                    V3f normal, weights;
                    int triangle = -1;
                    // The direction filter is the query itself, which points away from the
                    // sphere's centre.
                    fn.closestPoint(queries[q], out[q], normal, weights, triangle, queries[q]);
                }
            });
    };
    std::vector<V3f> fromSerial(queries.size()), fromParallel(queries.size());
    {
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        closestPoints(*serial, fromSerial);
    }
    closestPoints(*parallel, fromParallel);
    EXPECT_EQ(fromParallel, fromSerial);
}

}  // namespace
