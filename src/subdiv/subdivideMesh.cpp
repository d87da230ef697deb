/*
 * Applies Catmull-Clark subdivision to a mesh object with OpenSubdiv and builds a new quad-only
 * mesh from the final level. `subdivideMesh` reads the level count and then gathers and checks the
 * input in a fixed order: "P" gives the vertex count, `readFaces` checks corner indices against
 * that count, and `checkRefinedSize` needs the face corners `readFaces` has set. Next, equal (u,
 * v) pairs around each vertex are merged into one face-varying channel, and the topology goes to
 * the refiner. `buildRefinedMesh` then writes quads, face sets, UVs, face origins and refined
 * vertex attributes. `CoarseMesh` only borrows arrays from the input's attributes, so the input
 * must stay alive until the new mesh is built. On any failure the input is returned after an error
 * is logged.
 */
#include "subdiv/subdivideMesh.h"

#include "geo/Attribute.h"
#include "geo/Log.h"
#include "geo/ObjectType.h"

#include <ImathVec.h>
#include <boost/format.hpp>
#include <opensubdiv/far/error.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefiner.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

using HX::GeoObject;

// Int attribute whose element 0 gives the number of refinement levels.
constexpr const char* kLevelsName = "kobuSubdivisionIterations";
// Names of user vertex attributes must start with this; `isUserVertexAttributeName` checks the
// rest.
constexpr const char* kUserAttributePrefix = "kobuAttribute";
constexpr int kDefaultLevels = 2;
// The refiner stores the level in four bits: a larger level would silently wrap around.
constexpr int kMaxLevels = 15;
// After one Catmull-Clark level every face is a quad, so each refined level is written with four
// corners per face.
constexpr int kQuadCorners = 4;
// Copied face sets are marked with their own kind: their indices still name coarse faces,
// which "faceIndex" relates to the quads.
constexpr int kCopiedFaceSetKind = 2;
// Index of the only face-varying channel given to the descriptor, which is the texture
// coordinates.
constexpr int kUvChannel = 0;

// One per-vertex attribute to refine; `coarse` points into the input attribute and holds exactly
// one value per coarse vertex, which `addVertexPrimvar` checks.
template <typename T>
struct VertexPrimvar {
    std::string name;
    const std::vector<T>* coarse;
};

// A face set whose indices name coarse faces; it is copied to the result as it is.
struct FaceSet {
    std::string name;
    const std::vector<std::int32_t>* faces;
};

/// What the refinement reads from the input mesh. The arrays belong to the mesh's attributes,
/// which outlive the call.
struct CoarseMesh {
    // Set from the size of "P" before `readFaces` runs, because `readFaces` checks every corner
    // against it.
    int vertexCount = 0;
    const std::vector<std::int32_t>* faceSizes = nullptr;
    const std::vector<std::int32_t>* faceCorners = nullptr;
    // `u` and `v` hold one value per face corner, in the same order as `faceCorners`.
    const std::vector<float>* u = nullptr;
    const std::vector<float>* v = nullptr;
    std::vector<VertexPrimvar<Imath::V3f>> vectorPrimvars;
    std::vector<VertexPrimvar<float>> floatPrimvars;
    std::vector<FaceSet> faceSets;
};

/// The texture coordinates as one face-varying channel: the distinct (u, v) pairs found around
/// each vertex, and which of them each face corner uses.
struct UvChannel {
    // `cornerValues[i]` indexes `values` for coarse corner i; it is handed to the refiner as the
    // channel's value indices.
    std::vector<Imath::V2f> values;
    std::vector<int> cornerValues;
};

/// Lets the primvar refiner clear and accumulate weighted values straight into a plain array,
/// so refined values move into attributes without a copy.
template <typename T>
class PrimvarSpan {
public:
    // Proxy for one element, with the `Clear` and `AddWithWeight` calls that `Far::PrimvarRefiner`
    // makes on its destination.
    class Value {
    public:
        explicit Value(T* value) : m_value(value) {}
        // Needs a `T` that can be built from a float; for `Imath::V3f` and `Imath::V2f` this sets
        // every component to zero.
        void Clear() { *m_value = T(0.0f); }
        void AddWithWeight(const T& source, float weight) { *m_value += source * weight; }
        // Implicit on purpose: edge and vertex rules also read values already refined at the
        // same level.
        operator const T&() const { return *m_value; }

    private:
        T* m_value;
    };

    // Keeps a raw pointer to the vector's data, so the vector must not be resized while the span
    // is in use; `refineToFinalLevel` resizes first and then builds the span.
    explicit PrimvarSpan(std::vector<T>& values) : m_values(values.data()) {}
    // No bounds check: the refiner only writes indices below the level's count, and the vector was
    // sized to that count.
    Value operator[](int index) const { return Value(m_values + index); }

private:
    T* m_values;
};

// The reason finishes the sentence, so callers pass it without a capital letter or a final full
// stop.
void reportUnsubdivided(const GeoObject& mesh, const std::string& reason) {
    HX::logError(
        str(boost::format("Mesh \"%1%\" is used unsubdivided: %2%.") % mesh.name() % reason));
}

// The library prints its messages on the standard output by default, outside the log.
void onLibraryError(Far::ErrorType, const char* message) {
    HX::logError(std::string("OpenSubdiv: ") + message);
}

// Warnings are logged at info level, so only library errors count as errors in the log.
void onLibraryWarning(const char* message) {
    HX::logInfo(std::string("OpenSubdiv: ") + message);
}

void routeLibraryMessagesToLog() {
    // A function-local static is initialised exactly once, even when the first calls come from
    // several threads, so the callbacks are installed only once.
    static const bool routed = [] {
        Far::SetErrorCallback(onLibraryError);
        Far::SetWarningCallback(onLibraryWarning);
        return true;
    }();
    // Only marks `routed` as used; the value itself is never needed.
    static_cast<void>(routed);
}

// Returns zero or negative values as they are, which `subdivideMesh` treats as no subdivision;
// levels above `kMaxLevels` are refused later by `checkRefinedSize`.
int readLevels(const GeoObject& mesh) {
    const auto levels = mesh.findAttribute<std::int32_t>(kLevelsName);
    if (!levels || levels->values().empty()) {
        return kDefaultLevels;
    }
    return levels->values()[0];
}

/// Split at underscores with empty pieces dropped, the name must give the prefix and at least
/// one more word. The prefix holds no underscore, so that word is any non-underscore character
/// after the first underscore.
bool isUserVertexAttributeName(const std::string& name) {
    // `rfind` starting at position 0 can only match at the start, so this is a starts-with test.
    if (name.rfind(kUserAttributePrefix, 0) != 0) {
        return false;
    }
    // For example, "kobuAttribute_mass" passes with 'm' after the underscore; "kobuAttribute__"
    // and "kobuAttributeMass" both fail.
    const std::size_t underscore = name.find('_');
    return underscore != std::string::npos &&
           name.find_first_not_of('_', underscore) != std::string::npos;
}

template <typename T>
const std::vector<T>* currentValues(const GeoObject& mesh, const std::string& name) {
    // Null when the mesh has no attribute of this name and type; otherwise it points into the
    // attribute's own storage, which is not copied.
    const auto attribute = mesh.findAttribute<T>(name);
    return attribute ? &attribute->values() : nullptr;
}

/// Reads the faces and texture coordinates and checks that they describe a mesh the refiner
/// can take; otherwise describes the first fault found in `problem`.
bool readFaces(const GeoObject& mesh, CoarseMesh& coarse, std::string& problem) {
    coarse.faceSizes = currentValues<std::int32_t>(mesh, "numFaceVertices");
    coarse.faceCorners = currentValues<std::int32_t>(mesh, "vertexId");
    if (!coarse.faceSizes || !coarse.faceCorners) {
        problem = "it needs the Int attributes \"numFaceVertices\" and \"vertexId\"";
        return false;
    }
    if (coarse.faceSizes->empty()) {
        problem = "it has no face";
        return false;
    }
    // The total is 64-bit so that the sum of the face sizes cannot overflow before it is compared
    // with the size of "vertexId".
    std::uint64_t cornerTotal = 0;
    for (std::size_t face = 0; face < coarse.faceSizes->size(); ++face) {
        const int size = (*coarse.faceSizes)[face];
        // This also rejects negative sizes, so the unsigned cast below never sees a negative
        // value.
        if (size < 3) {
            problem = str(boost::format("face %1% has %2% corners") % face % size);
            return false;
        }
        cornerTotal += static_cast<std::uint64_t>(size);
    }
    // Once the total matches, the corners of every face lie inside "vertexId", which the
    // descriptor and `writeQuads` rely on.
    if (cornerTotal != coarse.faceCorners->size()) {
        problem = str(boost::format("\"numFaceVertices\" adds up to %1% corners but \"vertexId\" "
                                    "holds %2%") %
                      cornerTotal % coarse.faceCorners->size());
        return false;
    }
    for (std::size_t corner = 0; corner < coarse.faceCorners->size(); ++corner) {
        const int vertex = (*coarse.faceCorners)[corner];
        // `shareUvsAroundVertices` later uses each corner's vertex as an index into a table with
        // `vertexCount` entries, so an index out of range must be stopped here.
        if (vertex < 0 || vertex >= coarse.vertexCount) {
            problem = str(boost::format("corner %1% names vertex %2% of %3%") % corner % vertex %
                          coarse.vertexCount);
            return false;
        }
    }
    coarse.u = currentValues<float>(mesh, "u");
    coarse.v = currentValues<float>(mesh, "v");
    // Missing and wrongly sized UVs are refused alike, because `shareUvsAroundVertices` reads one
    // (u, v) per corner.
    if (!coarse.u || !coarse.v || coarse.u->size() != cornerTotal ||
        coarse.v->size() != cornerTotal) {
        problem = str(boost::format("it needs the Float attributes \"u\" and \"v\" with one value "
                                    "per face corner (%1%)") %
                      cornerTotal);
        return false;
    }
    return true;
}

/// Every refined corner and vertex must stay addressable by 32-bit indices, here and in the
/// library. A level-L quad-only result holds 4^(L-1) quads per coarse corner.
bool checkRefinedSize(const CoarseMesh& coarse, int levels, std::string& problem) {
    const std::uint64_t indexLimit = std::numeric_limits<std::int32_t>::max();
    bool fits = levels <= kMaxLevels;
    if (fits) {
        // Levels are at least 1 here, since `subdivideMesh` returns earlier for 0 or less, so the
        // shift is never negative. For example, 100 corners at 3 levels give 100 << 4 = 1600 quads
        // and 6400 corners. With at most 15 levels the shift is at most 28 bits, so the product
        // stays inside 64 bits.
        const std::uint64_t quads = static_cast<std::uint64_t>(coarse.faceCorners->size())
                                    << (2 * (levels - 1));
        fits = quads * kQuadCorners + static_cast<std::uint64_t>(coarse.vertexCount) <= indexLimit;
    }
    if (!fits) {
        problem = str(boost::format("%1% levels of \"%2%\" would make more quads than can be "
                                    "indexed") %
                      levels % kLevelsName);
    }
    return fits;
}

// Any attribute with a nonzero face-set kind counts as a face set; one that is not an Int
// attribute makes the whole mesh fail. Face sets are kept in the order the mesh lists its
// attributes.
bool readFaceSets(const GeoObject& mesh, CoarseMesh& coarse, std::string& problem) {
    for (const auto& entry : mesh.attributes()) {
        if (entry.second->faceSetKind() == 0) {
            continue;
        }
        const auto faces = currentValues<std::int32_t>(mesh, entry.first);
        if (!faces) {
            problem =
                str(boost::format("its face set \"%1%\" is not an Int attribute") % entry.first);
            return false;
        }
        coarse.faceSets.push_back({entry.first, faces});
    }
    return true;
}

/// Appends the attribute when it holds one value per vertex; `true` when it did.
template <typename T>
bool addVertexPrimvar(const GeoObject& mesh, const std::string& name, int vertexCount,
                      std::vector<VertexPrimvar<T>>& primvars) {
    const std::vector<T>* values = currentValues<T>(mesh, name);
    // The exact-size check keeps the refiner from reading past the end of a short array.
    if (!values || values->size() != static_cast<std::size_t>(vertexCount)) {
        return false;
    }
    primvars.push_back({name, values});
    return true;
}

void readVertexPrimvars(const GeoObject& mesh, CoarseMesh& coarse) {
    // This always succeeds, because `readCoarseMesh` has already taken `vertexCount` from this
    // same "P".
    addVertexPrimvar(mesh, "P", coarse.vertexCount, coarse.vectorPrimvars);
    for (const char* name : {"Pref", "N", "Nref"}) {
        // An error is logged only when the attribute exists as a Vector with the wrong size; an
        // attribute that does not exist at all is skipped without a message.
        if (!addVertexPrimvar(mesh, name, coarse.vertexCount, coarse.vectorPrimvars) &&
            mesh.findAttribute<Imath::V3f>(name)) {
            // Refining it would read past its end; the rest of the mesh is still good.
            HX::logError(str(boost::format("Mesh \"%1%\": \"%2%\" does not hold one value per "
                                           "vertex (%3%) and is left out of the subdivided mesh.") %
                             mesh.name() % name % coarse.vertexCount));
        }
    }
    for (const auto& entry : mesh.attributes()) {
        // Face sets are excluded even when their names look like user attributes, since they hold
        // face indices rather than per-vertex values.
        if (entry.second->faceSetKind() != 0 || !isUserVertexAttributeName(entry.first)) {
            continue;
        }
        // A user attribute is tried first as a Vector and then as a Float; if neither has one
        // value per vertex, it is dropped without a message.
        if (!addVertexPrimvar(mesh, entry.first, coarse.vertexCount, coarse.vectorPrimvars)) {
            addVertexPrimvar(mesh, entry.first, coarse.vertexCount, coarse.floatPrimvars);
        }
    }
}

// The order matters: "P" gives the vertex count that `readFaces` checks against, and
// `checkRefinedSize` reads the face corners that `readFaces` sets. Per-vertex attributes come last
// because they can never fail.
bool readCoarseMesh(const GeoObject& mesh, int levels, CoarseMesh& coarse, std::string& problem) {
    const std::vector<Imath::V3f>* positions = currentValues<Imath::V3f>(mesh, "P");
    if (!positions || positions->empty()) {
        problem = "it has no vertex in the Vector attribute \"P\"";
        return false;
    }
    // The vertex count must fit in an int, because `CoarseMesh` and the topology descriptor both
    // store it as one.
    if (positions->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        problem = "it has more vertices than can be indexed";
        return false;
    }
    coarse.vertexCount = static_cast<int>(positions->size());
    if (!readFaces(mesh, coarse, problem) || !checkRefinedSize(coarse, levels, problem) ||
        !readFaceSets(mesh, coarse, problem)) {
        return false;
    }
    readVertexPrimvars(mesh, coarse);
    return true;
}

/// Corners of a vertex that carry the same (u, v) share one face-varying value; differing ones
/// get their own, which is what keeps a seam through refinement.
UvChannel shareUvsAroundVertices(const CoarseMesh& coarse) {
    const std::vector<std::int32_t>& corners = *coarse.faceCorners;
    UvChannel channel;
    // There can be at most one distinct value per corner, so reserving this much avoids any
    // reallocation.
    channel.values.reserve(corners.size());
    channel.cornerValues.resize(corners.size());
    // Each vertex chains its distinct values; there are very few per vertex, so a walk is cheap.
    std::vector<int> firstValueOfVertex(static_cast<std::size_t>(coarse.vertexCount), -1);
    // Runs parallel to `channel.values`: for each value it gives the next value of the same
    // vertex, or -1 at the end of the chain.
    std::vector<int> nextValueOfVertex;
    nextValueOfVertex.reserve(corners.size());
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        const Imath::V2f uv((*coarse.u)[corner], (*coarse.v)[corner]);
        // A reference, so that prepending a new value below updates the vertex's table entry
        // directly.
        int& first = firstValueOfVertex[static_cast<std::size_t>(corners[corner])];
        int value = first;
        // Components are compared exactly, so coordinates that are only nearly equal make a seam.
        // For example, vertex 7 used by corners 0, 5 and 9 with (0,0), (0,0) and (1,0): corner 0
        // creates value 0, corner 5 finds it, and corner 9 creates value 1 and puts it at the head
        // of the chain.
        while (value >= 0 && channel.values[static_cast<std::size_t>(value)] != uv) {
            value = nextValueOfVertex[static_cast<std::size_t>(value)];
        }
        if (value < 0) {
            value = static_cast<int>(channel.values.size());
            channel.values.push_back(uv);
            nextValueOfVertex.push_back(first);
            first = value;
        }
        channel.cornerValues[corner] = value;
    }
    return channel;
}

/// The refined topology of all levels, or empty when the library refuses the mesh (it reports
/// why through its error callback).
std::unique_ptr<Far::TopologyRefiner> refineTopology(const CoarseMesh& coarse, const UvChannel& uvs,
                                                     int levels) {
    // `valueIndices` points into `uvs`, which the caller keeps alive through the whole refinement.
    Far::TopologyDescriptor::FVarChannel uvChannel;
    uvChannel.numValues = static_cast<int>(uvs.values.size());
    uvChannel.valueIndices = uvs.cornerValues.data();

    // The descriptor borrows the face arrays from `coarse` without copying them.
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = coarse.vertexCount;
    descriptor.numFaces = static_cast<int>(coarse.faceSizes->size());
    descriptor.numVertsPerFace = coarse.faceSizes->data();
    descriptor.vertIndicesPerFace = coarse.faceCorners->data();
    descriptor.numFVarChannels = 1;
    descriptor.fvarChannels = &uvChannel;

    Sdc::Options rules;
    // Boundary edges infinitely sharp, boundary corners smooth.
    rules.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    // Texture coordinates refine bilinearly, so texture layouts keep their straight edges.
    rules.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);

    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    // `Create` returns an owning pointer, or null when the topology is invalid.
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_CATMARK, rules)));
    if (refiner) {
        // Uniform refinement builds levels 1 to `levels`, so `GetMaxLevel()` equals `levels`
        // afterwards.
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
    }
    return refiner;
}

/// Refines level by level, keeping only the previous level's values.
template <typename T, typename CountAtLevel, typename InterpolateLevel>
std::vector<T> refineToFinalLevel(const std::vector<T>& coarse, int levels,
                                  CountAtLevel countAtLevel, InterpolateLevel interpolateLevel) {
    std::vector<T> current;
    std::vector<T> next;
    const T* source = coarse.data();
    // The swap keeps the source and destination buffers apart. At level 1 the source is the coarse
    // array; from level 2 on it is `current`, while `next` reuses the older buffer. For example,
    // with 2 levels, level 1 writes into `next` and swaps it into `current`; level 2 then reads
    // `current` and writes into the buffer that was empty before.
    for (int level = 1; level <= levels; ++level) {
        // The buffer is resized before the span is built, because the span keeps the raw data
        // pointer.
        next.resize(static_cast<std::size_t>(countAtLevel(level)));
        PrimvarSpan<T> destination(next);
        interpolateLevel(level, source, destination);
        current.swap(next);
        source = current.data();
    }
    return current;
}

template <typename T>
std::vector<T> refineVertexValues(const Far::TopologyRefiner& refiner,
                                  const std::vector<T>& coarse) {
    // `Interpolate` is given the child level it fills, and reads the parent level from `source`.
    const Far::PrimvarRefiner primvars(refiner);
    return refineToFinalLevel(
        coarse, refiner.GetMaxLevel(),
        [&](int level) { return refiner.GetLevel(level).GetNumVertices(); },
        [&](int level, const T* source, PrimvarSpan<T>& destination) {
            primvars.Interpolate(level, source, destination);
        });
}

std::vector<Imath::V2f> refineUvValues(const Far::TopologyRefiner& refiner,
                                       const std::vector<Imath::V2f>& coarse) {
    const Far::PrimvarRefiner primvars(refiner);
    return refineToFinalLevel(
        coarse, refiner.GetMaxLevel(),
        [&](int level) { return refiner.GetLevel(level).GetNumFVarValues(kUvChannel); },
        [&](int level, const Imath::V2f* source, PrimvarSpan<Imath::V2f>& destination) {
            primvars.InterpolateFaceVarying(level, source, destination, kUvChannel);
        });
}

template <typename T>
std::vector<T>& createStatic(GeoObject& mesh, const std::string& name) {
    // The returned reference belongs to the attribute that the mesh now owns, so the data is
    // written in place.
    return mesh.createAttribute<T>(name, 0, HX::Static)->writableValues();
}

// Refined vertices are numbered from 0 within the final level, in the same order as the refined
// vertex values, so the face vertices can be used directly as "vertexId".
void writeQuads(const Far::TopologyLevel& finalLevel, GeoObject& refined) {
    const auto quadCount = static_cast<std::size_t>(finalLevel.GetNumFaces());
    createStatic<std::int32_t>(refined, "numFaceVertices").assign(quadCount, kQuadCorners);
    std::vector<std::int32_t>& corners = createStatic<std::int32_t>(refined, "vertexId");
    corners.reserve(quadCount * kQuadCorners);
    for (int quad = 0; quad < finalLevel.GetNumFaces(); ++quad) {
        const Far::ConstIndexArray quadVertices = finalLevel.GetFaceVertices(quad);
        corners.insert(corners.end(), quadVertices.begin(), quadVertices.end());
    }
}

// The indices are copied unchanged, so they still refer to coarse faces; "faceIndex" maps each
// quad back to one of them.
void copyFaceSets(const CoarseMesh& coarse, GeoObject& refined) {
    for (const FaceSet& faceSet : coarse.faceSets) {
        const auto copy = refined.createAttribute<std::int32_t>(faceSet.name, 0, HX::Static);
        copy->setFaceSetKind(kCopiedFaceSetKind);
        copy->writableValues() = *faceSet.faces;
    }
}

// Corners are visited quad by quad in the same order as `writeQuads`, so "u" and "v" line up with
// "vertexId". Each corner is looked up through its face-varying value index.
void writeUvs(const Far::TopologyRefiner& refiner, const UvChannel& uvs, GeoObject& refined) {
    const Far::TopologyLevel& finalLevel = refiner.GetLevel(refiner.GetMaxLevel());
    const std::vector<Imath::V2f> values = refineUvValues(refiner, uvs.values);
    const auto cornerCount = static_cast<std::size_t>(finalLevel.GetNumFaces()) * kQuadCorners;
    std::vector<float>& u = createStatic<float>(refined, "u");
    std::vector<float>& v = createStatic<float>(refined, "v");
    u.reserve(cornerCount);
    v.reserve(cornerCount);
    for (int quad = 0; quad < finalLevel.GetNumFaces(); ++quad) {
        for (const int value : finalLevel.GetFaceFVarValues(quad, kUvChannel)) {
            u.push_back(values[static_cast<std::size_t>(value)].x);
            v.push_back(values[static_cast<std::size_t>(value)].y);
        }
    }
}

void writeFaceOrigins(const Far::TopologyRefiner& refiner, GeoObject& refined) {
    const int finalLevel = refiner.GetMaxLevel();
    std::vector<std::int32_t>& origins = createStatic<std::int32_t>(refined, "faceIndex");
    origins.resize(static_cast<std::size_t>(refiner.GetLevel(finalLevel).GetNumFaces()));
    for (std::size_t quad = 0; quad < origins.size(); ++quad) {
        int ancestor = static_cast<int>(quad);
        // Walks from the final level up to level 0. For example, with 2 levels, quad 37 gives its
        // level-1 parent, and that face's parent is the coarse face.
        for (int level = finalLevel; level > 0; --level) {
            ancestor = refiner.GetLevel(level).GetFaceParentFace(ancestor);
        }
        origins[quad] = ancestor;
    }
}

template <typename T>
void writeVertexPrimvars(const Far::TopologyRefiner& refiner,
                         const std::vector<VertexPrimvar<T>>& primvars, GeoObject& refined) {
    for (const VertexPrimvar<T>& primvar : primvars) {
        // The refined values are move-assigned over the empty vector that was just created.
        createStatic<T>(refined, primvar.name) = refineVertexValues(refiner, *primvar.coarse);
    }
}

GeoObject::Ptr buildRefinedMesh(const GeoObject& mesh, const CoarseMesh& coarse,
                                const UvChannel& uvs, const Far::TopologyRefiner& refiner) {
    // Only the name is taken from the input; everything else is built from the refiner.
    auto refined = std::make_shared<GeoObject>(mesh.name(), HX::Mesh);
    writeQuads(refiner.GetLevel(refiner.GetMaxLevel()), *refined);
    copyFaceSets(coarse, *refined);
    writeUvs(refiner, uvs, *refined);
    // "faceIndex" is written only when there are copied face sets that need it.
    if (!coarse.faceSets.empty()) {
        writeFaceOrigins(refiner, *refined);
    }
    writeVertexPrimvars(refiner, coarse.vectorPrimvars, *refined);
    writeVertexPrimvars(refiner, coarse.floatPrimvars, *refined);
    return refined;
}

}  // namespace

GeoObject::Ptr subdivideMesh(const GeoObject::Ptr& mesh) {
    if (!mesh) {
        // A null pointer is returned as it is.
        return mesh;
    }
    const int levels = readLevels(*mesh);
    // Returns before any library setup, so meshes that are not subdivided cost nothing.
    if (levels <= 0) {
        return mesh;
    }
    routeLibraryMessagesToLog();
    // Exceptions thrown while reading, refining or formatting are logged like any other failure,
    // and the input is returned.
    try {
        CoarseMesh coarse;
        std::string problem;
        if (!readCoarseMesh(*mesh, levels, coarse, problem)) {
            reportUnsubdivided(*mesh, problem);
            return mesh;
        }
        const UvChannel uvs = shareUvsAroundVertices(coarse);
        const std::unique_ptr<Far::TopologyRefiner> refiner = refineTopology(coarse, uvs, levels);
        if (!refiner) {
            reportUnsubdivided(*mesh, "OpenSubdiv refused its topology");
            return mesh;
        }
        // `coarse`, `uvs` and `refiner` all stay alive until the new mesh is complete.
        return buildRefinedMesh(*mesh, coarse, uvs, *refiner);
    } catch (const std::exception& error) {
        reportUnsubdivided(*mesh, error.what());
        return mesh;
    }
}
