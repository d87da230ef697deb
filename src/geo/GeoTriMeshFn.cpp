/*
 * Wraps a polygon mesh object as a triangle surface that can be searched for closest points and
 * can report how it moved from its rest shape. create checks the mesh's attributes and rejects
 * unusable ones, then the constructor fan-triangulates every face in three ordered steps: vertex
 * records, per-vertex slot offsets, then triangles with shared edge records and per-vertex
 * triangle lists. closestPoint builds a point search tree on first use and scans the triangles
 * around the nearest vertices. buildTransforms computes per-point offsets, per-corner rotations
 * and per-vertex tangents once, on first call, from the fixed "P", "Pref", "N" and "Nref"
 * attributes.
 */
#include "geo/GeoTriMeshFn.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>
#include <utility>

#include <ImathQuat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "geo/Log.h"

namespace HX {

namespace {

// Fixed attribute names; the current and rest names are also the fallbacks that create uses when
// the requested position or normal attribute is missing.
constexpr const char* kVertexIdName = "vertexId";
constexpr const char* kFaceSizeName = "numFaceVertices";
constexpr const char* kFaceIndexName = "faceIndex";
constexpr const char* kCurrentPositionName = "P";
constexpr const char* kRestPositionName = "Pref";
constexpr const char* kCurrentNormalName = "N";
constexpr const char* kRestNormalName = "Nref";

/// Below this span of a texture coordinate over a triangle, no direction follows from it.
constexpr float kParameterEpsilon = 1.1920929e-7f;
/// Every transform pass hands out single elements: the work per element is large enough.
constexpr std::size_t kTransformGrainSize = 1;

/// Coordinates beyond this size make a triangle's area, a product of four coordinates,
/// overflow a float; real meshes stay far inside it.
constexpr float kLargestCoordinate = 1e9f;

/// Why the values of the Vector attribute `name` cannot place points, or "" when they can:
/// a position that is not finite or lies beyond the largest coordinate.
std::string positionProblem(const GeoObject& mesh, const std::string& name) {
    // A mesh without the attribute passes; create reports missing required attributes separately.
    const auto positions = mesh.findAttribute<Imath::V3f>(name);
    if (!positions) {
        return "";
    }
    const std::vector<Imath::V3f>& values = positions->values();
    const auto unusable = std::find_if(values.begin(), values.end(), [](const Imath::V3f& p) {
        // The negated form also catches NaN, since every comparison with NaN is false.
        return !(std::abs(p.x) <= kLargestCoordinate && std::abs(p.y) <= kLargestCoordinate &&
                 std::abs(p.z) <= kLargestCoordinate);
    });
    if (unusable == values.end()) {
        return "";
    }
    // The wording depends on whether the sum of the three coordinates is finite; the point number
    // is the offending value's index in the attribute.
    std::ostringstream text;
    text << "the position (" << unusable->x << ", " << unusable->y << ", " << unusable->z
         << ") of point " << (unusable - values.begin()) << " of \"" << name << "\" is "
         << (std::isfinite(unusable->x + unusable->y + unusable->z)
                 ? "beyond the largest coordinate, 1e+09"
                 : "not a finite number");
    return text.str();
}

/// Calls `visit(face, corner0, corner1, corner2)` with the face-corner positions of every fan
/// triangle of every face, in order; faces of fewer than three corners give none.
template <typename Visitor>
void forEachFanTriangle(const std::vector<std::int32_t>& faceSizes, Visitor&& visit) {
    // Corners are numbered across all faces in order, so a face's corners start where the previous
    // face's ended, even when that face gave no triangle.
    std::size_t offset = 0;
    for (std::size_t face = 0; face < faceSizes.size(); ++face) {
        const std::size_t size = static_cast<std::size_t>(faceSizes[face]);
        // A face of size 5 starting at corner 10 gives (10,11,12), (10,12,13) and (10,13,14);
        // sizes 0, 1 and 2 give nothing.
        for (std::size_t j = 0; j + 2 < size; ++j) {
            visit(face, offset, offset + 1 + j, offset + 2 + j);
        }
        offset += size;
    }
}

/// Why the faces cannot be triangulated safely, or "" when they can.
std::string faceProblem(const std::vector<std::int32_t>& faceSizes,
                        const std::vector<std::int32_t>& vertexIds, std::size_t positionCount) {
    // The sum of all face sizes is the number of "vertexId" entries the faces read; extra trailing
    // entries are allowed and never checked.
    std::size_t corners = 0;
    for (const std::int32_t size : faceSizes) {
        if (size < 0) {
            return "a face has a negative corner count";
        }
        corners += static_cast<std::size_t>(size);
    }
    // Both later loops index "vertexId" by corner, so too few entries would read past its end.
    if (corners > vertexIds.size()) {
        return "its faces use " + std::to_string(corners) + " corners but \"vertexId\" holds " +
               std::to_string(vertexIds.size());
    }
    // Only the used entries are checked, and each must index an existing position, because the
    // adjacency counts and vertex lookups index by them unchecked.
    const auto outside = std::find_if(
        vertexIds.begin(), vertexIds.begin() + corners, [positionCount](std::int32_t id) {
            return id < 0 || static_cast<std::size_t>(id) >= positionCount;
        });
    if (outside != vertexIds.begin() + corners) {
        return "\"vertexId\" entry " + std::to_string(*outside) + " lies outside its " +
               std::to_string(positionCount) + " points";
    }
    return "";
}

/// The unit direction, across a triangle with corner positions `x`, of a line along which
/// `level` is constant, pointing towards increasing `rise`; zero when `level` does not vary.
Imath::V3f isoParameterDirection(const Imath::V3f (&x)[3], const float (&level)[3],
                                 const float (&rise)[3]) {
    // Stable order of the corners by level: ties keep corner order.
    int low = 0;
    // Three compare-swaps sort the corner indices by level. For level {0.5, 0.1, 0.3}: the first
    // swaps to low=1, middle=0; the second to middle=2, high=0; the third keeps them, giving 0.1,
    // 0.3, 0.5.
    int middle = 1;
    int high = 2;
    const auto order = [&level](int& first, int& second) {
        if (level[second] < level[first]) {
            std::swap(first, second);
        }
    };
    order(low, middle);
    order(middle, high);
    order(low, middle);

    const float span = level[high] - level[low];
    // A triangle whose level barely varies gives a zero direction, which later sums and
    // normalisations must tolerate.
    if (std::abs(span) < kParameterEpsilon) {
        return Imath::V3f(0.0f);
    }
    // Q is where the low-high edge reaches the middle corner's level.
    const float w = (level[middle] - level[low]) / span;
    // With the levels above, w = (0.3 − 0.1) / 0.4 = 0.5, so Q is the midpoint of the low and high
    // corners, and the segment from the middle corner to Q has constant level.
    const Imath::V3f q = (1.0f - w) * x[low] + w * x[high];
    const float riseAtQ = (1.0f - w) * rise[low] + w * rise[high];
    // Of the two ways along that segment, the one ending at the larger interpolated rise is
    // chosen.
    return (riseAtQ > rise[middle] ? q - x[middle] : x[middle] - q).normalized();
}

/// The u and v directions of a triangle over the positions `positions`.
std::pair<Imath::V3f, Imath::V3f> tangentDirections(const GeoTriMeshFn::Triangle& triangle,
                                                    const std::vector<Imath::V3f>& positions) {
    // Positions are looked up by vertex id, so the same triangle gives rest or current directions
    // depending on the vector passed.
    const Imath::V3f x[3] = {positions[triangle.vertexIds[0]], positions[triangle.vertexIds[1]],
                             positions[triangle.vertexIds[2]]};
    // The u direction runs along constant v towards increasing u, and the v direction along
    // constant u towards increasing v.
    return {isoParameterDirection(x, triangle.v, triangle.u),
            isoParameterDirection(x, triangle.u, triangle.v)};
}

/// The parameter of the closest point to a query on a segment from its start, when `b` is the
/// dot product of (start − query) with the segment and `a` the segment's squared length.
float segmentParameter(float b, float a) {
    // Clamps the line parameter −b/a to [0, 1]. With a = 4 and b = −1 the result is 0.25; b = −5
    // gives 1. A zero-length segment with b < 0 gives 1 instead of dividing by zero.
    if (b >= 0.0f) {
        return 0.0f;
    }
    return -b >= a ? 1.0f : -b / a;
}

/// A point base + s·e0 + t·e1 of a triangle and its squared distance to a query.
struct TrianglePoint {
    // s and t are the weights of the two edge vectors; the base corner's weight is 1 − s − t.
    float s;
    float t;
    Imath::V3f position;
    float distanceSquared;
};

TrianglePoint makeTrianglePoint(const Imath::V3f& query, const Imath::V3f& base,
                                const Imath::V3f& e0, const Imath::V3f& e1, float s, float t) {
    const Imath::V3f position = base + s * e0 + t * e1;
    return {s, t, position, (position - query).length2()};
}

/// The closest point over the three edges, for triangles too thin for the region test.
TrianglePoint closestPointOnEdges(const Imath::V3f& query, const Imath::V3f& base,
                                  const Imath::V3f& e0, const Imath::V3f& e1) {
    const Imath::V3f diff = base - query;
    const Imath::V3f e2 = e1 - e0;
    // The third edge runs from base + e0 to base + e1, so its parameter x maps to s = 1 − x, t =
    // x.
    const float x = segmentParameter((diff + e0) ^ e2, e2 ^ e2);
    const TrianglePoint candidates[] = {
        makeTrianglePoint(query, base, e0, e1, segmentParameter(diff ^ e0, e0 ^ e0), 0.0f),
        makeTrianglePoint(query, base, e0, e1, 0.0f, segmentParameter(diff ^ e1, e1 ^ e1)),
        makeTrianglePoint(query, base, e0, e1, 1.0f - x, x)};
    // On equal distances the first candidate wins, in the order s edge, t edge, far edge.
    return *std::min_element(std::begin(candidates), std::end(candidates),
                             [](const TrianglePoint& a, const TrianglePoint& b) {
                                 return a.distanceSquared < b.distanceSquared;
                             });
}

/// Eberly's region-based closest point of the triangle base + s·e0 + t·e1 (s, t ≥ 0,
/// s + t ≤ 1) to `query`. The (s, t) plane is cut into the triangle (region 0) and the six
/// regions around it; outside the triangle the minimum lies on the edge or corner facing the
/// region, found by minimising the quadratic distance along that edge.
TrianglePoint closestTrianglePoint(const Imath::V3f& query, const Imath::V3f& base,
                                   const Imath::V3f& e0, const Imath::V3f& e1) {
    const Imath::V3f diff = base - query;
    const float a00 = e0 ^ e0;
    const float a01 = e0 ^ e1;
    const float a11 = e1 ^ e1;
    const float b0 = diff ^ e0;
    const float b1 = diff ^ e1;
    // det is the squared area of the parallelogram spanned by the edges, times a scale; zero or
    // NaN means a degenerate triangle.
    const float det = std::abs(a00 * a11 - a01 * a01);
    if (!(det > 0.0f)) {
        return closestPointOnEdges(query, base, e0, e1);
    }
    // s and t are the unconstrained minimiser scaled by det, so the region tests compare against
    // det rather than 1. Example: base at the origin, e0 = (1,0,0), e1 = (0,1,0), query
    // (0.25,0.25,1) gives det = 1, s = t = 0.25, region 0, and squared distance 1.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    // Squared length of the far edge e1 − e0, the denominator for the regions that clamp onto it.
    const float edgeSquared = a00 - 2.0f * a01 + a11;
    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f && b0 < 0.0f) {  // region 4, nearest along the s edge
                s = segmentParameter(b0, a00);
                t = 0.0f;
            } else {  // regions 3 and 4, nearest along the t edge
                s = 0.0f;
                t = segmentParameter(b1, a11);
            }
        } else if (t < 0.0f) {  // region 5
            s = segmentParameter(b0, a00);
            t = 0.0f;
        } else {  // region 0, inside
            s /= det;
            t /= det;
        }
    } else if (s < 0.0f) {  // region 2
        // These compare the distance gradients towards the s and t directions at the corner s = 0,
        // t = 1 to decide whether the minimum lies on the far edge or on the t edge.
        const float towardsT = a01 + b0;
        const float alongT = a11 + b1;
        if (alongT > towardsT) {
            const float numerator = alongT - towardsT;
            s = numerator >= edgeSquared ? 1.0f : numerator / edgeSquared;
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = segmentParameter(b1, a11);
        }
    } else if (t < 0.0f) {  // region 6
        // The same test mirrored for the corner s = 1, t = 0, choosing between the far edge and
        // the s edge.
        const float towardsS = a01 + b1;
        const float alongS = a00 + b0;
        if (alongS > towardsS) {
            const float numerator = alongS - towardsS;
            t = numerator >= edgeSquared ? 1.0f : numerator / edgeSquared;
            s = 1.0f - t;
        } else {
            t = 0.0f;
            s = segmentParameter(b0, a00);
        }
    } else {  // region 1, nearest along the edge s + t = 1
        // Minimises along s + t = 1, clamping s to [0, 1] before deriving t.
        const float numerator = a11 + b1 - a01 - b0;
        if (numerator <= 0.0f) {
            s = 0.0f;
        } else {
            s = numerator >= edgeSquared ? 1.0f : numerator / edgeSquared;
        }
        t = 1.0f - s;
    }
    return makeTrianglePoint(query, base, e0, e1, s, t);
}

/// The rotation, as a matrix for row vectors, that takes the rest frame (rest normal, and the
/// rest tangent projected around it) at a corner to the current frame.
Imath::M33f cornerRotation(const Imath::V3f& tangent, const Imath::V3f& normal,
                           const Imath::V3f& restTangent, const Imath::V3f& restNormal) {
    // Both frames are built the same way: binormal across tangent and normal, then a side vector
    // across binormal and normal, so side and binormal are perpendicular to the normal.
    const Imath::V3f binormal = (tangent % normal).normalized();
    const Imath::V3f restBinormal = (restTangent % restNormal).normalized();
    const Imath::V3f side = (binormal % normal).normalized();
    const Imath::V3f restSide = (restBinormal % restNormal).normalized();

    // The rest normal is first turned onto the current normal; the rest side, carried by that
    // turn, is then turned onto the current side, and the rest binormal, carried by both, onto the
    // current binormal. The matrix is the three turns combined.
    Imath::Quatf alignNormal;
    alignNormal.setRotation(restNormal, normal);
    Imath::Quatf alignSide;
    alignSide.setRotation(alignNormal.rotateVector(restSide), side);
    Imath::Quatf alignBinormal;
    alignBinormal.setRotation((alignSide * alignNormal).rotateVector(restBinormal), binormal);
    return (alignBinormal * alignSide * alignNormal).toMatrix33();
}

}  // namespace

// Attributes found by create, handed to the constructor so that it does not look them up again;
// faceIndices may be null.
struct GeoTriMeshFn::MeshAttributes {
    std::shared_ptr<VectorAttribute> positions;
    std::shared_ptr<VectorAttribute> normals;
    std::shared_ptr<IntAttribute> vertexIds;
    std::shared_ptr<IntAttribute> faceSizes;
    std::shared_ptr<FloatAttribute> u;
    std::shared_ptr<FloatAttribute> v;
    std::shared_ptr<IntAttribute> faceIndices;
};

GeoTriMeshFn::Ptr GeoTriMeshFn::create(const GeoObject::Ptr& mesh, const std::string& positionName,
                                       const std::string& normalName) {
    // A null mesh is reported without a name, since there is none to print.
    if (!mesh) {
        logError("A surface was requested without a mesh.");
        return nullptr;
    }
    // Every rejection logs the mesh name and reason, and create returns a null pointer.
    const auto reject = [&mesh](const std::string& reason) {
        logError("Mesh \"" + mesh->name() + "\" cannot be used as a surface: " + reason + ".");
        return nullptr;
    };
    // The requested name is tried first, then the fixed fallback name.
    const auto vectors = [&mesh](const std::string& name, const char* fallback) {
        auto attribute = mesh->findAttribute<Imath::V3f>(name);
        return attribute ? attribute : mesh->findAttribute<Imath::V3f>(fallback);
    };

    MeshAttributes attributes;
    attributes.positions = vectors(positionName, kCurrentPositionName);
    attributes.normals = vectors(normalName, kCurrentNormalName);
    attributes.vertexIds = mesh->findAttribute<std::int32_t>(kVertexIdName);
    attributes.faceSizes = mesh->findAttribute<std::int32_t>(kFaceSizeName);
    attributes.u = mesh->findAttribute<float>("u");
    attributes.v = mesh->findAttribute<float>("v");
    attributes.faceIndices = mesh->findAttribute<std::int32_t>(kFaceIndexName);

    // A requested name equal to the fallback is printed once: "P" gives "\"P\"", while "Pw" gives
    // "\"Pw\" or \"P\"".
    const auto eitherName = [](const std::string& name, const std::string& fallback) {
        return name == fallback ? "\"" + name + "\"" : "\"" + name + "\" or \"" + fallback + "\"";
    };
    const std::pair<bool, std::string> required[] = {
        {attributes.positions != nullptr,
         "no Vector attribute " + eitherName(positionName, kCurrentPositionName)},
        {attributes.normals != nullptr,
         "no Vector attribute " + eitherName(normalName, kCurrentNormalName)},
        {attributes.vertexIds != nullptr, "no Int attribute \"vertexId\""},
        {attributes.faceSizes != nullptr, "no Int attribute \"numFaceVertices\""},
        {attributes.u != nullptr, "no Float attribute \"u\""},
        {attributes.v != nullptr, "no Float attribute \"v\""}};
    // Only the first missing attribute, in table order, is reported.
    for (const auto& [present, missing] : required) {
        if (!present) {
            return reject("it has " + missing);
        }
    }
    const std::vector<std::int32_t>& faceSizes = attributes.faceSizes->values();
    const std::string problem = faceProblem(faceSizes, attributes.vertexIds->values(),
                                            attributes.positions->values().size());
    if (!problem.empty()) {
        return reject(problem);
    }
    // buildTriangles reads one face index per face, so a shorter attribute would be read past its
    // end.
    if (attributes.faceIndices && attributes.faceIndices->values().size() < faceSizes.size()) {
        return reject("\"faceIndex\" has fewer values than the mesh has faces");
    }
    // The rest positions are checked too, since buildTransforms reads them; a name checked twice
    // gives the same answer.
    for (const std::string& name :
         {positionName, std::string(kCurrentPositionName), std::string(kRestPositionName)}) {
        if (const std::string unusable = positionProblem(*mesh, name); !unusable.empty()) {
            return reject(unusable);
        }
    }
    // The constructor is private so that no function set escapes the checks above.
    return Ptr(new GeoTriMeshFn(mesh, attributes));
}

// The build order matters: adjacency counts need the vertex records, and triangles need the slot
// offsets that adjacency sets up.
GeoTriMeshFn::GeoTriMeshFn(const GeoObject::Ptr& mesh, const MeshAttributes& attributes)
    : m_positions(attributes.positions),
      m_normals(attributes.normals),
      m_vertexIds(attributes.vertexIds),
      m_faceSizes(attributes.faceSizes),
      m_u(attributes.u),
      m_v(attributes.v),
      m_mesh(mesh) {
    // Vertex i takes position i; its two remaining vectors start at zero and are only filled by
    // buildTransforms.
    buildVertices();
    buildAdjacencyLists();
    buildTriangles(attributes.faceIndices ? &attributes.faceIndices->values() : nullptr);
}

GeoTriMeshFn::~GeoTriMeshFn() = default;

void GeoTriMeshFn::buildVertices() {
    const std::vector<Imath::V3f>& positions = m_positions->values();
    m_vertices.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        m_vertices[i] =
            Vertex{static_cast<std::int64_t>(i), positions[i], Imath::V3f(0.0f), Imath::V3f(0.0f)};
    }
}

void GeoTriMeshFn::buildAdjacencyLists() {
    const std::vector<std::int32_t>& vertexIds = m_vertexIds->values();
    // Counts every triangle corner at each vertex; a vertex used by three corners gets three
    // triangle slots and six edge slots.
    std::vector<std::size_t> cornerCounts(m_vertices.size(), 0);
    std::size_t triangles = 0;
    forEachFanTriangle(m_faceSizes->values(),
                       [&](std::size_t, std::size_t c0, std::size_t c1, std::size_t c2) {
                           ++cornerCounts[vertexIds[c0]];
                           ++cornerCounts[vertexIds[c1]];
                           ++cornerCounts[vertexIds[c2]];
                           ++triangles;
                       });
    // Each corner at a vertex can bring at most two new edges to it (the edges on either side).
    m_vertexTriangleOffsets.assign(m_vertices.size() + 1, 0);
    m_vertexEdgeOffsets.assign(m_vertices.size() + 1, 0);
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        m_vertexTriangleOffsets[i + 1] = m_vertexTriangleOffsets[i] + cornerCounts[i];
        m_vertexEdgeOffsets[i + 1] = m_vertexEdgeOffsets[i] + 2 * cornerCounts[i];
    }
    // Triangle slots are all filled later, but edge slots only up to m_vertexEdgeCounts, so
    // vertexEdges reads only the filled part.
    m_vertexTriangles.resize(m_vertexTriangleOffsets.back());
    m_vertexEdges.resize(m_vertexEdgeOffsets.back());
    m_vertexEdgeCounts.assign(m_vertices.size(), 0);
    // Reserving for the counted triangles and at most three edges each avoids reallocation while
    // triangles are added.
    m_triangles.reserve(triangles);
    m_edges.reserve(3 * triangles);
}

void GeoTriMeshFn::buildTriangles(const std::vector<std::int32_t>* faceIndices) {
    forEachFanTriangle(m_faceSizes->values(), [&](std::size_t face, std::size_t c0, std::size_t c1,
                                                  std::size_t c2) {
        // With "faceIndex" the stored face id comes from it, otherwise it is the face's position
        // in "numFaceVertices".
        const std::int64_t faceId =
            faceIndices ? (*faceIndices)[face] : static_cast<std::int64_t>(face);
        addTriangle({static_cast<std::int32_t>(c0), static_cast<std::int32_t>(c1),
                     static_cast<std::int32_t>(c2)},
                    faceId);
    });

    // Triangle lists in creation order, corner by corner.
    std::vector<std::size_t> cursor(m_vertexTriangleOffsets.begin(),
                                    m_vertexTriangleOffsets.end() - 1);
    for (const Triangle& triangle : m_triangles) {
        for (const std::int32_t id : triangle.vertexIds) {
            m_vertexTriangles[cursor[id]++] = static_cast<std::int32_t>(triangle.index);
        }
    }
}

void GeoTriMeshFn::addTriangle(const std::int32_t (&corners)[3], std::int64_t faceId) {
    const std::vector<std::int32_t>& vertexIds = m_vertexIds->values();
    const std::vector<float>& u = m_u->values();
    const std::vector<float>& v = m_v->values();
    // Corners here are face-corner positions, turned into vertex ids through "vertexId".
    Triangle triangle;
    triangle.index = static_cast<std::int64_t>(m_triangles.size());
    triangle.faceId = faceId;
    for (int k = 0; k < 3; ++k) {
        const auto corner = static_cast<std::size_t>(corners[k]);
        triangle.vertexIds[k] = vertexIds[corner];
        // u and v are read per corner; corners beyond either attribute's size get 0.
        triangle.u[k] = corner < u.size() ? u[corner] : 0.0f;
        triangle.v[k] = corner < v.size() ? v[corner] : 0.0f;
    }
    const auto index = static_cast<std::int32_t>(triangle.index);
    // Edge k joins corner k to corner k + 1, wrapping to corner 0, and records this triangle as
    // its first or second triangle.
    for (int k = 0; k < 3; ++k) {
        triangle.edges[k] =
            findOrAddEdge(triangle.vertexIds[k], triangle.vertexIds[(k + 1) % 3], index);
    }
    // Directions use the position attribute at build time; they are stored so that
    // computeVertexTangents can compare orientations.
    std::tie(triangle.uDirection, triangle.vDirection) =
        tangentDirections(triangle, m_positions->values());
    m_triangles.push_back(triangle);

    // The normal is set after the push because cornerVertex reads the triangle from m_triangles.
    const Imath::V3f& p0 = cornerVertex(triangle.index, 0).position;
    const Imath::V3f& p1 = cornerVertex(triangle.index, 1).position;
    const Imath::V3f& p2 = cornerVertex(triangle.index, 2).position;
    m_triangles.back().normal = ((p1 - p0) % (p2 - p0)).normalized();
}

std::int32_t GeoTriMeshFn::findOrAddEdge(std::int32_t from, std::int32_t to,
                                         std::int32_t triangle) {
    // Only the start vertex's edges need scanning, since every edge is registered at both ends;
    // either direction matches.
    for (const std::int32_t index : vertexEdges(from)) {
        Edge& edge = m_edges[index];
        if ((edge.firstVertex == from && edge.secondVertex == to) ||
            (edge.firstVertex == to && edge.secondVertex == from)) {
            // A later triangle on the same edge takes the second slot, replacing any earlier
            // second triangle.
            edge.secondTriangle = triangle;
            return index;
        }
    }
    const auto index = static_cast<std::int32_t>(m_edges.size());
    // The creating triangle is the first triangle and kNone marks the empty second slot.
    m_edges.push_back(Edge{from, to, triangle, kNone});
    appendVertexEdge(from, index);
    appendVertexEdge(to, index);
    return index;
}

void GeoTriMeshFn::appendVertexEdge(std::int32_t vertex, std::int32_t edge) {
    // The write lands in the vertex's slice at its current fill count, which then grows by one.
    m_vertexEdges[m_vertexEdgeOffsets[vertex] + m_vertexEdgeCounts[vertex]++] = edge;
}

// Every slot of the slice is valid once buildTriangles has run.
GeoTriMeshFn::IndexRange GeoTriMeshFn::vertexTriangles(std::size_t vertex) const {
    const std::int32_t* data = m_vertexTriangles.data();
    return IndexRange(data + m_vertexTriangleOffsets[vertex],
                      data + m_vertexTriangleOffsets[vertex + 1]);
}

GeoTriMeshFn::IndexRange GeoTriMeshFn::vertexEdges(std::size_t vertex) const {
    const std::int32_t* first = m_vertexEdges.data() + m_vertexEdgeOffsets[vertex];
    return IndexRange(first, first + m_vertexEdgeCounts[vertex]);
}

// The corner's vertex is taken from the edge that starts at it, through the edge record rather
// than the triangle's own vertex ids.
const GeoTriMeshFn::Vertex& GeoTriMeshFn::cornerVertex(std::size_t triangle, int corner) const {
    const Triangle& record = m_triangles[triangle];
    const Edge& edge = m_edges[record.edges[corner]];
    // A triangle that shares the edge as its second triangle runs along it the other way.
    return m_vertices[edge.secondTriangle == record.index ? edge.secondVertex : edge.firstVertex];
}

// Half the cross product's length; corners (0,0,0), (2,0,0), (0,3,0) give 0.5 · 6 = 3.
float GeoTriMeshFn::triangleArea(std::size_t triangle) const {
    const Imath::V3f& p0 = cornerVertex(triangle, 0).position;
    const Imath::V3f& p1 = cornerVertex(triangle, 1).position;
    const Imath::V3f& p2 = cornerVertex(triangle, 2).position;
    return 0.5f * ((p1 - p0) % (p2 - p0)).length();
}

// Zero until buildTransforms has filled the offsets, and for vertices beyond them.
Imath::V3f GeoTriMeshFn::motionOffset(std::size_t vertex) const {
    return vertex < m_motionOffsets.size() ? m_motionOffsets[vertex] : Imath::V3f(0.0f);
}

const KDTree<float>::Ptr& GeoTriMeshFn::searchTree() const {
    // call_once lets concurrent callers build the tree exactly once; later calls return the stored
    // pointer.
    std::call_once(m_searchTreeOnce, [this] {
        auto tree = std::make_shared<KDTree<float>>();
        tree->build(m_positions->values());
        m_searchTree = std::move(tree);
    });
    return m_searchTree;
}

bool GeoTriMeshFn::closestPoint(const Imath::V3f& point, Imath::V3f& closest, Imath::V3f& normal,
                                Imath::V3f& weights, int& triangle,
                                const std::optional<Imath::V3f>& direction) const {
    constexpr std::size_t kDirectedNeighbours = 5;
    const KDTree<float>& tree = *searchTree();
    // With a direction five nearest vertices are searched, otherwise one; the count never exceeds
    // the tree size, so an empty tree finds nothing.
    const std::size_t wanted = std::min(tree.size(), direction ? kDirectedNeighbours : 1);
    std::uint32_t nearest[kDirectedNeighbours];
    float distances[kDirectedNeighbours];
    const std::size_t found = tree.nearest(point, wanted, nearest, distances);

    float best = std::numeric_limits<float>::max();
    std::int64_t bestTriangle = kNone;
    TrianglePoint bestPoint{};
    for (std::size_t n = 0; n < found; ++n) {
        // The tree indexes the position attribute, which may have changed size since the
        // vertex records were made; such entries have no triangles.
        if (nearest[n] >= m_vertices.size()) {
            continue;
        }
        // Only triangles touching the found vertices are tested, and the smallest squared distance
        // among them wins.
        for (const std::int32_t candidate : vertexTriangles(nearest[n])) {
            // With a direction, triangles whose face normal points against it are skipped.
            if (direction && (m_triangles[candidate].normal ^ *direction) < 0.0f) {
                continue;
            }
            const Imath::V3f& p0 = cornerVertex(candidate, 0).position;
            const TrianglePoint onTriangle =
                closestTrianglePoint(point, p0, cornerVertex(candidate, 1).position - p0,
                                     cornerVertex(candidate, 2).position - p0);
            if (onTriangle.distanceSquared < best) {
                best = onTriangle.distanceSquared;
                bestTriangle = candidate;
                bestPoint = onTriangle;
            }
        }
    }
    // False when nothing was found or every candidate was skipped; the outputs are then left
    // unchanged.
    if (bestTriangle == kNone) {
        return false;
    }

    triangle = static_cast<int>(bestTriangle);
    closest = bestPoint.position;
    // Weights follow corners 0, 1, 2: s = t = 0.25 gives (0.5, 0.25, 0.25).
    weights = Imath::V3f(1.0f - bestPoint.s - bestPoint.t, bestPoint.s, bestPoint.t);
    const std::vector<Imath::V3f>& normals = m_normals->values();
    // Per-point normals are blended with the weights only when there is one per vertex; otherwise
    // the flat face normal is used.
    if (normals.size() == m_vertices.size()) {
        normal = (weights[0] * normals[cornerVertex(bestTriangle, 0).index] +
                  weights[1] * normals[cornerVertex(bestTriangle, 1).index] +
                  weights[2] * normals[cornerVertex(bestTriangle, 2).index])
                     .normalized();
    } else {
        normal = m_triangles[bestTriangle].normal;
    }
    return true;
}

void GeoTriMeshFn::buildTransforms() {
    // The acquire load pairs with the release store below, so a thread that sees true also sees
    // the computed data; the second check under the lock stops two threads both computing.
    if (m_transformsBuilt.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_transformMutex);
    if (m_transformsBuilt.load(std::memory_order_relaxed)) {
        return;
    }
    computeTransforms();
    m_transformsBuilt.store(true, std::memory_order_release);
}

void GeoTriMeshFn::computeTransforms() {
    // These fixed names are used even when create was given other position or normal names.
    const auto current = m_mesh->findAttribute<Imath::V3f>(kCurrentPositionName);
    const auto rest = m_mesh->findAttribute<Imath::V3f>(kRestPositionName);
    const auto normals = m_mesh->findAttribute<Imath::V3f>(kCurrentNormalName);
    const auto restNormals = m_mesh->findAttribute<Imath::V3f>(kRestNormalName);
    // Without "P" or "N" the offsets stay empty, so motionOffset reports zero everywhere.
    if (!current || !normals) {
        return;
    }
    const std::vector<Imath::V3f>& p = current->values();
    // Without rest data every offset stays zero and no rotations or tangents are computed.
    m_motionOffsets.assign(p.size(), Imath::V3f(0.0f));
    if (!rest || !restNormals) {
        return;
    }
    const std::vector<Imath::V3f>& pRef = rest->values();
    const std::vector<Imath::V3f>& n = normals->values();
    const std::vector<Imath::V3f>& nRef = restNormals->values();
    const std::vector<Imath::V3f>& positions = m_positions->values();
    const std::size_t count = m_vertices.size();
    // The parallel passes index all five arrays by vertex id, so all must hold one value per
    // vertex.
    if (p.size() != count || pRef.size() != count || n.size() != count || nRef.size() != count ||
        positions.size() != count) {
        logError(
            "Mesh \"" + m_mesh->name() + "\": \"P\", \"Pref\", \"N\" and \"Nref\" do not all " +
            "hold one value per point (" + std::to_string(count) + "); its motion is ignored.");
        return;
    }

    // One partitioner shared by the three loops lets TBB reuse the mapping of ranges to threads
    // between passes.
    tbb::affinity_partitioner partitioner;
    using Range = tbb::blocked_range<std::size_t>;
    // The passes run one after another; each writes only its own element, so no locking is needed
    // within a pass.
    tbb::parallel_for(
        Range(0, count, kTransformGrainSize),
        [&](const Range& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                m_motionOffsets[i] = p[i] - pRef[i];
            }
        },
        partitioner);
    tbb::parallel_for(
        Range(0, m_triangles.size(), kTransformGrainSize),
        [&](const Range& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t) {
                computeCornerRotations(m_triangles[t], p, pRef, n, nRef);
            }
        },
        partitioner);
    tbb::parallel_for(
        Range(0, count, kTransformGrainSize),
        [&](const Range& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                computeVertexTangents(i, positions);
            }
        },
        partitioner);
}

void GeoTriMeshFn::computeCornerRotations(Triangle& triangle,
                                          const std::vector<Imath::V3f>& current,
                                          const std::vector<Imath::V3f>& rest,
                                          const std::vector<Imath::V3f>& normals,
                                          const std::vector<Imath::V3f>& restNormals) const {
    const auto [du, dv] = tangentDirections(triangle, current);
    const auto [restDu, restDv] = tangentDirections(triangle, rest);
    // One tangent per triangle, the normalised sum of its u and v directions, is shared by its
    // three corners.
    const Imath::V3f tangent = (du + dv).normalized();
    const Imath::V3f restTangent = (restDu + restDv).normalized();
    for (int k = 0; k < 3; ++k) {
        const std::int32_t id = triangle.vertexIds[k];
        // Each corner's rotation uses its own vertex's normal and rest normal, so corners of one
        // triangle can differ.
        triangle.rotations[k] = cornerRotation(tangent, normals[id], restTangent, restNormals[id]);
    }
}

void GeoTriMeshFn::computeVertexTangents(std::size_t vertex,
                                         const std::vector<Imath::V3f>& positions) {
    const IndexRange triangles = vertexTriangles(vertex);
    Imath::V3f uSum(0.0f);
    Imath::V3f vSum(0.0f);
    if (!triangles.empty()) {
        // Neighbouring triangles may be parameterised the other way round; align each one's
        // directions with the first triangle's before summing.
        const Triangle& first = m_triangles[triangles[0]];
        for (const std::int32_t index : triangles) {
            const Triangle& triangle = m_triangles[index];
            auto [du, dv] = tangentDirections(triangle, positions);
            // The stored build-time directions decide the sign, while the summed directions come
            // from the passed positions.
            uSum += (triangle.uDirection ^ first.uDirection) < 0.0f ? -du : du;
            vSum += (triangle.vDirection ^ first.vDirection) < 0.0f ? -dv : dv;
        }
    }
    // A vertex with no triangles keeps zero sums.
    m_vertices[vertex].uTangent = uSum.normalized();
    m_vertices[vertex].vTangent = vSum.normalized();
}

}  // namespace HX
