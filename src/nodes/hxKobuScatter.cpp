/*
 * Scatters particles over mesh surfaces. Density comes from a multiplier, a density parameter, and
 * optionally either a groom attribute from input 1 or a texture channel from the meshes' input.
 * validateInputs runs once per evaluation: it publishes the seed to the graph and loads the groom
 * values or the texture. For each mesh, beginObject resolves the prepared surface and face set,
 * builds the area table and sizes the candidate array. computeRange then draws one random point
 * per candidate on worker threads and keeps it with a probability equal to its weight. endObject
 * merges and sorts the per-thread lists, optionally relaxes the points and writes one particles
 * object. Each candidate's randomness is keyed by its index, so one seed gives the same points
 * under any thread schedule.
 */
#include "nodes/hxKobuScatter.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuMemoryBudget.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "engine/hxKobuObject.h"
#include "engine/hxKobuParameterExpr.h"
#include "engine/hxKobuTextureData.h"
#include "engine/SafeArithmetic.h"
#include "geo/ElementRandom.h"
#include "geo/GeoTriMeshFn.h"
#include "image/Texture.h"
#include "geo/LargeArray.h"
#include "geo/ScratchVector.h"
#include "nodes/scatter/ParticleAttributes.h"
#include "nodes/scatter/Relax.h"
#include "nodes/scatter/Surface.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

/// Candidate indices and the acceptance key i + 1 must both fit the random streams' 32-bit keys
/// and the engine's int element counts.
constexpr int kMostRelaxIterations = 1000;
// Held as a double so the float candidate count can be compared with it before any conversion to
// an integer.
constexpr double kMaxCandidateCount = std::numeric_limits<std::int32_t>::max();
/// What one kept point costs at most: its candidate slot, its entries in a thread's kept list
/// and in the merged list, and its values in the particles object's attributes (P, Pref, N,
/// Nref and motion_offset; id, s, t and faceindex; the 3×3 motion_rotation).
constexpr std::uint64_t kBytesPerCandidate = sizeof(kobu::scatter::Candidate) +
                                             2 * sizeof(std::int32_t) + 5 * sizeof(Imath::V3f) +
                                             4 * sizeof(float) + 9 * sizeof(float);

/// The value a texture channel setting takes from a pixel: the largest of R, G and B, one of
/// them, or alpha for any other setting.
float channelValue(const HX::Image::Pixel& pixel, std::int32_t channels) {
    switch (channels) {
        case hxKobuTextureData::RGB:
            return std::max({pixel.r, pixel.g, pixel.b});
        case hxKobuTextureData::Red:
            return pixel.r;
        case hxKobuTextureData::Green:
            return pixel.g;
        case hxKobuTextureData::Blue:
            return pixel.b;
        default:
            return pixel.a;
    }
}

}  // namespace

/// What one worker thread keeps between its candidate ranges: the indices it kept for the
/// current mesh and, while a texture modulates the density, its own compile of the texture's
/// coordinate expressions over the variables s and t.
struct hxKobuScatter::ThreadScratch {
    // Indices this thread accepted for the current mesh. mergeKeptLists collects and empties them.
    HX::ScratchVector<std::int32_t> kept;
    // Holds the s and t variables that the coordinate expressions read.
    hxKobuLocalVarMap coordinates;
    // Passed empty because the coordinate expressions see only s and t.
    hxKobuAttrVarMap noAttributes;
    // Borrowed pointers to the variables owned by the coordinates map.
    hxKobuLocalVar* s = nullptr;
    hxKobuLocalVar* t = nullptr;
    // Compiled lazily in threadScratch the first time this thread needs them while a texture is
    // set.
    std::unique_ptr<hxKobuParameterExpr> uCoord;
    std::unique_ptr<hxKobuParameterExpr> vCoord;
};

hxKobuScatter::hxKobuScatter()
    : m_scratch(std::make_unique<tbb::enumerable_thread_specific<ThreadScratch>>()) {}

hxKobuScatter::~hxKobuScatter() = default;

void hxKobuScatter::declareParameters() {
    m_densityMultiplier =
        addFloatParameter("densityMultiplier", 1.0f, "Density Multiplier").withRange(0.0f, 50.0f);
    m_density = addFloatParameter("density", 1.0f, "Density").withRange(0.0f, 1.0f);
    m_lockDensity = addBoolParameter("lockDensity", false, "Lock Density");
    m_seedParameter = addIntParameter("seed", 1976, "Seed");
    m_groomAttribute = addStringParameter("groomAttribute", "density", "Groom/Texture Attribute");
    m_sourceObjects =
        addIntParameter("sourceObjects", First, "Source Objects").withChoices({"First", "All"});
    m_faceSetName = addStringParameter("faceSet", "", "Face Set");
    beginGroup("Distribution");
    m_relaxIterations = addIntParameter("relaxIterations", 0, "Relax Steps");
    m_relaxObeyFaceSet = addBoolParameter("relaxObeyFaceSet", false, "Obey Face Set");
}

// ---- Per evaluation -----------------------------------------------------------------------------

bool hxKobuScatter::validateInputs(bool) {
    // Without a graph there is nowhere to publish the seed, so the evaluation stops.
    const auto graph = this->graph();
    if (!graph) {
        return false;
    }
    // Later nodes draw from the same global seed.
    const int seed = value(m_seedParameter);
    // On a failed seed evaluation, the function returns before the global is set or the previous
    // state is cleared.
    if (hasError()) {
        return false;
    }
    graph->setGlobal("seed", seed);
    clearEvaluationState();

    const std::string attributeName = value(m_groomAttribute);
    const auto groomInput = input(1);
    // A groom on input 1 takes precedence: the texture is not loaded then, so at most one of the
    // two modulates the density.
    if (groomInput && groomInput->strandSystem()) {
        return loadGroom(groomInput->strandSystem(), attributeName);
    }
    if (const auto meshes = input(0)) {
        // Looks up the texture under the same attribute name. It may be null, and then no texture
        // is used.
        m_texture = meshes->texture(attributeName);
        return checkTextureCoordinates();
    }
    return true;
}

bool hxKobuScatter::loadGroom(const std::shared_ptr<hxKobuStrandSystem>& groom,
                              const std::string& attributeName) {
    // "length" is read from the strands' own lengths rather than from a named attribute.
    if (attributeName == "length") {
        for (const hxKobuStrand& strand : groom->strands()) {
            m_groomValues.push_back(strand.length());
        }
    } else if (const auto attribute = groom->attribute(attributeName)) {
        m_groomValues = attribute->values();
    }
    // The values are empty when the attribute is missing or the groom has no strands.
    if (m_groomValues.empty()) {
        reportError("Input groom is missing the required attribute.");
        return false;
    }
    m_groom = groom;
    // The maximum scales the candidate count up and the base weight down. With a maximum of 4, a
    // mesh gets four times the candidates, each starting at density/4, and a strand value of 4
    // restores density while 2 halves it. Clamping to 1 keeps values below 1 from raising the
    // count.
    m_groomMaximum = std::max(1.0f, *std::max_element(m_groomValues.begin(), m_groomValues.end()));
    // The nearest-strand search needs the root trees; building them is a no-op when present.
    m_groom->prepare();
    return true;
}

bool hxKobuScatter::checkTextureCoordinates() {
    if (!m_texture) {
        return true;
    }
    // The workers compile their own copies; a text that does not compile is reported once here.
    ThreadScratch& scratch = threadScratch();
    for (const hxKobuParameterExpr* coordinate : {scratch.uCoord.get(), scratch.vCoord.get()}) {
        for (const std::string& message : coordinate->errorMessages()) {
            reportError("Error evaluating texture coordinate " + coordinate->getExpr() + " - " +
                        message);
        }
    }
    // Also false when an error was reported earlier in this evaluation.
    return !hasError();
}

void hxKobuScatter::endEvaluation() {
    clearEvaluationState();
}

// Resets per-evaluation state, including the mesh position, so "First" counts from the first mesh
// again.
void hxKobuScatter::clearEvaluationState() {
    m_groom.reset();
    m_groomValues.clear();
    m_groomMaximum = 1.0f;
    m_texture.reset();
    m_meshPosition = 0;
    m_scratch->clear();
}

// ---- Per mesh -----------------------------------------------------------------------------------

bool hxKobuScatter::beginObject() {
    // Cleared first so that every early return leaves no state from the previous mesh.
    clearMeshState();
    const HX::GeoObject& mesh = *currentObject();
    // Counts every mesh, even a skipped one, so with "First" only position 0 is scattered, and a
    // first mesh without a surface means no mesh is.
    const int position = m_meshPosition++;
    if (value(m_sourceObjects) == First && position > 0) {
        return false;
    }
    const auto graph = this->graph();
    m_sceneObject = graph ? graph->sceneObject(mesh.name()) : nullptr;
    if (!m_sceneObject || !m_sceneObject->surface) {
        reportInfo("Mesh " + mesh.name() +
                   " has no prepared surface in the graph and is not scattered.");
        return false;
    }
    const HX::GeoTriMeshFn& surface = *m_sceneObject->surface;
    // Fewer than three vertices cannot form a triangle.
    if (surface.vertexCount() < 3 || !readFaceSet(mesh)) {
        return false;
    }
    m_surface = std::make_unique<kobu::scatter::Surface>(surface);
    // With an active face set, only its faces enter the area table.
    m_areaTable.build(surface, m_faceSetActive ? &m_faceSet : nullptr);
    return prepareCandidates(*surface.mesh());
}

bool hxKobuScatter::readFaceSet(const HX::GeoObject& mesh) {
    const std::string name = value(m_faceSetName);
    if (name.empty()) {
        return true;
    }
    if (!mesh.getFaceSet(name, m_faceSet)) {
        reportError("Face set not found!");
        return false;
    }
    m_faceSetActive = true;
    return true;
}

bool hxKobuScatter::prepareCandidates(const HX::GeoObject& mesh) {
    float multiplier = value(m_densityMultiplier);
    if (hasError()) {
        return false;
    }
    if (!value(m_lockDensity)) {
        // The graph's "density" property scales the count unless the density is locked.
        multiplier *= graph()->floatProperty("density", 1.0f);
    }
    const float area = m_areaTable.totalArea();
    // For example, area 12.5, groom maximum 1 and multiplier 2 give 25 candidates. A negative
    // multiplier counts as 0.
    const float count = std::trunc(area * (m_groomMaximum * std::max(multiplier, 0.0f)));
    if (!(count >= 1.0f)) {  // also a NaN multiplier
        // No candidates is not an error. m_candidateCount stays 0, so elementCount reports 0.
        return true;
    }
    // Two limits apply: the 32-bit key range, and the memory budget for count × kBytesPerCandidate
    // bytes.
    if (count > kMaxCandidateCount ||
        !hxKobuFitsInMemory(static_cast<std::uint64_t>(count) * kBytesPerCandidate)) {
        std::ostringstream text;
        text << "Candidate count " << std::fixed << std::setprecision(0) << count << " of mesh "
             << mesh.name() << " is too large to allocate on this machine.";
        reportError(text.str());
        return false;
    }
    m_candidateCount = static_cast<int>(count);
    // Twice the spacing of the candidates on a square grid of the same area: area 100 with 25
    // candidates gives 2 × 2 = 4.
    m_relaxRadius = 2.0f * std::sqrt(area / static_cast<float>(m_candidateCount));
    HX::resizeLargeArray(m_candidates, static_cast<std::size_t>(m_candidateCount));
    m_seed = meshSeed();
    return true;
}

std::int32_t hxKobuScatter::meshSeed() const {
    const auto meshIds = m_sceneObject->mesh->findAttribute<float>("id");
    const bool hasId = meshIds && !meshIds->values().empty();
    // Adds the first "id" value of the mesh, truncated, to the standard seed, wrapping on
    // overflow, so meshes with different ids draw different points. Without ids the standard seed
    // is used alone.
    return kobu::wrappingAdd(standardSeed(),
                             hasId ? kobu::saturatingTrunc(meshIds->values()[0]) : 0);
}

int hxKobuScatter::elementCount(const HX::GeoObject&) const {
    return m_candidateCount;
}

void hxKobuScatter::clearMeshState() {
    m_sceneObject.reset();
    m_surface.reset();
    m_faceSet.clear();
    m_faceSetActive = false;
    m_areaTable.clear();
    m_candidateCount = 0;
    m_relaxRadius = 0.0f;
    m_seed = 0;
    // Assigning fresh vectors releases their storage, which clear() would keep.
    m_candidates = std::vector<kobu::scatter::Candidate>();
    m_kept = std::vector<std::int32_t>();
    for (ThreadScratch& scratch : *m_scratch) {
        scratch.kept.clear();
    }
}

// ---- Per candidate ------------------------------------------------------------------------------

hxKobuScatter::ThreadScratch& hxKobuScatter::threadScratch() {
    ThreadScratch& scratch = m_scratch->local();
    // The s and t variables go into the map before the expressions are built over it. Without a
    // texture nothing is compiled.
    if (m_texture && !scratch.uCoord) {
        scratch.s = (scratch.coordinates["s"] = HX::makeScratchShared<hxKobuLocalVar>(false)).get();
        scratch.t = (scratch.coordinates["t"] = HX::makeScratchShared<hxKobuLocalVar>(false)).get();
        scratch.uCoord = std::make_unique<hxKobuParameterExpr>(
            m_texture->uExpression, scratch.coordinates, scratch.noAttributes);
        scratch.vCoord = std::make_unique<hxKobuParameterExpr>(
            m_texture->vExpression, scratch.coordinates, scratch.noAttributes);
        scratch.uCoord->isValid();  // compiles now, not inside the first candidate's timing
        scratch.vCoord->isValid();
    }
    return scratch;
}

void hxKobuScatter::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& density = block.parameter(m_density);
    ThreadScratch& scratch = threadScratch();
    const bool textured = m_texture != nullptr;
    const bool groomed = m_groom != nullptr;

    for (int i = begin; i < end; ++i) {
        // The stream depends only on the candidate index and mesh seed, never on which thread runs
        // it.
        Imath::Rand32 stream = HX::elementRandom(i, m_seed);
        const float r1 = stream.nextf();
        float b0 = stream.nextf();
        float b1 = stream.nextf();
        // Reflects a point that falls outside the triangle back inside it, for example 0.7 and 0.6
        // become 0.3 and 0.4.
        if (b0 + b1 > 1.0f) {
            b0 = 1.0f - b0;
            b1 = 1.0f - b1;
        }
        const Imath::V3f weights(b0, b1, 1.0f - b0 - b1);
        // r1 chooses the triangle from the area table.
        const auto triangle = static_cast<std::size_t>(m_areaTable.pick(r1));
        float u = 0.0f;
        float v = 0.0f;
        m_surface->textureCoordinates(triangle, weights, u, v);

        // A zero, negative or NaN weight rejects the candidate without drawing the acceptance
        // number.
        float weight = static_cast<float>(density.scalar()) / m_groomMaximum;
        if (!(weight > 0.0f)) {
            continue;
        }
        if (textured) {
            weight *= textureFactor(scratch, u, v);
            if (!(weight > 0.0f)) {
                continue;
            }
        }
        const Imath::V3f position = m_surface->position(triangle, weights);
        const Imath::V3f normal = m_surface->normal(triangle, weights);
        if (groomed) {
            weight *= groomFactor(position, normal);
        }
        // The acceptance draw is the first number of the next candidate's stream.
        if (weight > HX::elementRandom(i + 1, m_seed).nextf()) {
            // Each candidate is written only at its own index, so threads never write the same
            // slot. Slots of rejected candidates stay unset.
            m_candidates[static_cast<std::size_t>(i)] = kobu::scatter::Candidate{
                static_cast<std::int32_t>(triangle), position, normal, weights, u, v, weight};
            scratch.kept.push_back(i);
        }
    }
}

float hxKobuScatter::textureFactor(ThreadScratch& scratch, float u, float v) const {
    // The candidate's surface u and v become s and t, and the compiled expressions map them to
    // texture coordinates.
    scratch.s->setValue(u);
    scratch.t->setValue(v);
    const auto textureU = static_cast<float>(scratch.uCoord->evalFP()[0]);
    const auto textureV = static_cast<float>(scratch.vCoord->evalFP()[0]);
    const HX::Image::Pixel pixel = m_texture->texture
                                       ? m_texture->texture->lookup(textureU, textureV)
                                       : HX::Image::Pixel(0.0f);
    return channelValue(pixel, m_texture->channels);
}

float hxKobuScatter::groomFactor(const Imath::V3f& position, const Imath::V3f& normal) const {
    constexpr int kSlots = hxKobuStrandSystem::kInfluenceSlots;
    std::int32_t strands[kSlots] = {};
    float weights[kSlots] = {};
    float distancesSquared[kSlots] = {};
    // Asks for no more neighbours than there are slots or strands.
    const int k = static_cast<int>(std::min<std::size_t>(kSlots, m_groom->strandCount()));
    m_groom->nearestGuideWeights(position, normal, k, strands, weights, distancesSquared);
    float blended = 0.0f;
    float total = 0.0f;
    for (int j = 0; j < k; ++j) {
        const auto strand = static_cast<std::size_t>(strands[j]);
        // A strand index beyond the loaded values contributes 0.
        blended += weights[j] * (strand < m_groomValues.size() ? m_groomValues[strand] : 0.0f);
        total += weights[j];
    }
    // Normalises only when the weights total more than 1: weights 0.8 and 0.6 divide by 1.4, while
    // a total of 0.5 leaves the blend as is.
    return total > 1.0f ? blended / total : blended;
}

// ---- Output -------------------------------------------------------------------------------------

void hxKobuScatter::endObject() {
    mergeKeptLists();
    // A mesh that keeps no point adds no particles object.
    if (!m_kept.empty()) {
        relax();
        const HX::GeoObject::Ptr particles = createParticles(*currentObject());
        std::vector<std::string> notes;
        kobu::scatter::ParticleAttributes writer(*particles, m_kept.size(), *m_sceneObject->mesh,
                                                 m_surface->surface().vertexCount(), notes);
        for (const std::string& note : notes) {
            reportInfo(note);
        }
        writer.assign(*m_surface, m_kept, m_candidates.data());
        output()->addObject(particles);
    }
    // Per-mesh memory is released once the particles are written.
    clearMeshState();
}

void hxKobuScatter::mergeKeptLists() {
    std::size_t total = 0;
    // A first pass sums the list sizes so the merged list is allocated once.
    for (const ThreadScratch& scratch : *m_scratch) {
        total += scratch.kept.size();
    }
    m_kept.clear();
    m_kept.reserve(total);
    for (ThreadScratch& scratch : *m_scratch) {
        m_kept.insert(m_kept.end(), scratch.kept.begin(), scratch.kept.end());
        scratch.kept.clear();
    }
    // Threads finish their ranges in any order; sorting by candidate index makes the point
    // order independent of the schedule.
    tbb::parallel_sort(m_kept.begin(), m_kept.end());
}

void hxKobuScatter::relax() {
    const int iterations = value(m_relaxIterations);
    if (iterations <= 0) {
        return;
    }
    // Each step moves every point once; beyond this the points have long settled, and a typo
    // such as 2147483647 would run for days.
    if (iterations > kMostRelaxIterations) {
        reportError("relaxIterations " + std::to_string(iterations) + " is more than the " +
                    std::to_string(kMostRelaxIterations) + " steps a relaxation may take.");
        return;
    }
    // The face set binds the relaxation only when one is active and the parameter asks for it.
    const bool obeyFaceSet = m_faceSetActive && value(m_relaxObeyFaceSet);
    // Relaxation is seeded with the standard seed, not the per-mesh seed.
    kobu::scatter::Relax relax(*m_surface, m_areaTable, obeyFaceSet, m_relaxRadius, standardSeed());
    relax.run(iterations, m_kept, m_candidates.data());
}

HX::GeoObject::Ptr hxKobuScatter::createParticles(const HX::GeoObject& mesh) const {
    // Named node name + "_" + mesh name. It takes the graph's time, the source mesh name as
    // metadata and the scene mesh's world matrix.
    auto particles = std::make_shared<HX::GeoObject>(name() + "_" + mesh.name(), HX::Particles);
    particles->setTime(graph()->time());
    particles->setMetaData("source_object", mesh.name());
    particles->setWorldMatrix(m_sceneObject->mesh->worldMatrix());
    return particles;
}
