/*
 * Turns a Strands object's attributes into hxKobuStrand records, system-wide settings and copied
 * per-strand float attributes, and writes them back out through toStrandsObject. The constructor
 * must call readSystemValues before buildStrands, because the system type decides whether rest
 * roots, rest normals and static lengths are read. setSurface binds each strand to a triangle mesh
 * in parallel, recording its offsets, pose rotation, surface frame and "s"/"t" coordinates.
 * prepare then builds two k-d trees over root positions. The weight queries fill caller-owned slot
 * arrays through nearestRoots and only read shared state.
 */
#include "strands/hxKobuStrandSystem.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "geo/Log.h"
#include "geo/ObjectType.h"

namespace {

using HX::GeoObject;

/// The float epsilon 2^-23, which keeps a root at the query point from dividing by zero.
constexpr float kFloatEpsilon = 1.1920929e-7f;
/// Binding does a closest-point query per strand: enough work to hand out one at a time.
constexpr std::size_t kBindingGrainSize = 1;

// Per-strand float attributes whose names start with this prefix become part-membership attributes
// for choosePart. kPartRandomnessName shares the prefix, so readPerStrandAttributes tests for it
// first.
constexpr const char* kPartPrefix = "part_";
constexpr const char* kPartRandomnessName = "part_randomness";

/// Float attributes of a Strands object that describe the object or its curves' shapes, never
/// per-strand values.
const std::set<std::string>& reservedAttributeNames() {
    // A function-local static, built once on first call. Names listed here are never copied as
    // per-strand values, even when they hold exactly one float per strand.
    static const std::set<std::string> names = {"P",
                                                "N",
                                                "s",
                                                "t",
                                                "numVertices",
                                                "system_type",
                                                "radiusOfInfluence",
                                                "lockToSurface",
                                                "stickToSurface",
                                                "maxNumberOfGuideInfluences",
                                                "ui_selected",
                                                "partRandomness"};
    return names;
}

// The first value of an object attribute of type T, or nothing when the attribute is missing or
// empty; used for the single-valued system settings.
template <typename T>
std::optional<T> firstValue(const GeoObject& object, const char* name) {
    const auto attribute = object.findAttribute<T>(name);
    if (!attribute || attribute->values().empty()) {
        return std::nullopt;
    }
    return attribute->values().front();
}

/// The values of an optional per-curve attribute with `width` values per curve, or null when
/// the object lacks it; an attribute too short to serve every curve is reported and ignored.
template <typename T>
const std::vector<T>* perCurveValues(const GeoObject& object, const char* name, std::size_t curves,
                                     std::size_t width = 1) {
    const auto attribute = object.findAttribute<T>(name);
    if (!attribute) {
        return nullptr;
    }
    const std::vector<T>& values = attribute->values();
    // Only a minimum length is checked: a longer array is accepted and its extra values are never
    // read. Example: 3 curves of 9-float rotations need 27 values, so 26 values are rejected.
    if (values.size() < curves * width) {
        HX::logError("Strands \"" + object.name() + "\": \"" + name + "\" holds " +
                     std::to_string(values.size()) + " values where " +
                     std::to_string(curves * width) + " are needed; it is ignored.");
        return nullptr;
    }
    return &values;
}

/// The values of the attribute's earliest time sample.
template <typename T>
const std::vector<T>& earliestValues(const HX::Attribute<T>& attribute) {
    // With no sample times the attribute is read unsampled; otherwise the values at the front of
    // sampleTimes are taken.
    const std::vector<float> times = attribute.sampleTimes();
    return times.empty() ? attribute.values() : attribute.valuesAt(times.front());
}

// A null pointer or an index past the end gives the fallback, so each element of an optional
// attribute defaults on its own.
template <typename T>
T valueOr(const std::vector<T>* values, std::size_t index, const T& fallback) {
    return values && index < values->size() ? (*values)[index] : fallback;
}

/// A per-strand value read through an influence slot; slots that name no strand count 0.
float strandValue(const std::vector<float>& values, std::int32_t strand) {
    // Negative indices and indices past the array both give 0, so an empty or short attribute
    // contributes nothing instead of reading out of range.
    return strand >= 0 && static_cast<std::size_t>(strand) < values.size() ? values[strand] : 0.0f;
}

// Clamps a requested slot count to 0..kInfluenceSlots, so k = 12 touches 9 slots and k = -1
// touches none; the caller's arrays must hold at least that many.
int usedSlots(int k) {
    return std::clamp(k, 0, hxKobuStrandSystem::kInfluenceSlots);
}

// Zeroes every slot a query may write before it runs, so slots left unfilled when fewer strands
// are found read as strand 0 with weight 0.
void clearSlots(int k, std::int32_t* indices, float* weights, float* distancesSquared) {
    const int slots = usedSlots(k);
    std::fill(indices, indices + slots, 0);
    std::fill(weights, weights + slots, 0.0f);
    std::fill(distancesSquared, distancesSquared + slots, 0.0f);
}

// Divides in place. Every caller passes a total above 0 (or above 1), so the weights end up
// summing to 1.
void divideWeights(float* weights, std::size_t count, float total) {
    std::transform(weights, weights + count, weights, [total](float w) { return w / total; });
}

// Reads the curve's matrix from nine consecutive floats, passed to Imath::M33f in row order.
// perCurveValues with width 9 has already guaranteed 9·curves values.
Imath::M33f rotationFromRows(const std::vector<float>& values, std::size_t curve) {
    const float* m = values.data() + 9 * curve;
    return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

/// Appends one value to an object-level attribute, creating it when missing.
template <typename T>
void appendValue(GeoObject& object, const char* name, const T& value) {
    // The attribute is created static with 0 values and then receives a push, so a fresh target
    // ends with exactly one value.
    auto attribute = object.findAttribute<T>(name);
    if (!attribute) {
        attribute = object.createAttribute<T>(name, 0, HX::Static);
    }
    attribute->writableValues().push_back(value);
}

}  // namespace

// m_attributes is created before readPerStrandAttributes fills it. The strand count produced by
// buildStrands decides which float attributes count as per-strand.
hxKobuStrandSystem::hxKobuStrandSystem(const GeoObject& strands, int repeatEnds)
    : m_name(strands.name()),
      m_sourceIdentifier(strands.identifier()),
      m_repeatEnds(repeatEnds),
      m_attributes(std::make_shared<HX::AttributeContainer>()) {
    readSystemValues(strands);
    buildStrands(strands);
    readPerStrandAttributes(strands);
}

// A null object gives a null pointer rather than an empty system.
hxKobuStrandSystem::Ptr hxKobuStrandSystem::create(const GeoObject::Ptr& strands, int repeatEnds) {
    return strands ? std::make_shared<hxKobuStrandSystem>(*strands, repeatEnds) : nullptr;
}

// Each setting keeps its member default when its attribute is absent or empty.
// hasExplicitGuideReference is true only when the first value is exactly 1, whereas stickToSurface
// accepts any non-zero value.
void hxKobuStrandSystem::readSystemValues(const GeoObject& strands) {
    if (const auto type = firstValue<std::int32_t>(strands, "system_type")) {
        m_systemType = *type;
    }
    m_hasExplicitGuideReference =
        firstValue<std::int32_t>(strands, "hasExplicitGuideReference") == 1;
    if (const auto radius = firstValue<float>(strands, "radiusOfInfluence")) {
        // Goes through the setter so that the cached square used by nearestGuideWeights stays in
        // step.
        setRadiusOfInfluence(*radius);
    }
    if (const auto stick = firstValue<std::int32_t>(strands, "stickToSurface")) {
        m_stickToSurface = *stick != 0;
    }
    if (const auto maximum = firstValue<std::int32_t>(strands, "maxNumberOfGuideInfluences")) {
        m_maxNumberOfGuideInfluences = *maximum;
    }
    if (const auto randomness = firstValue<float>(strands, "partRandomness")) {
        m_partRandomness = *randomness;
    }
}

void hxKobuStrandSystem::buildStrands(const GeoObject& strands) {
    const auto vertexCounts = strands.findAttribute<std::int32_t>("numVertices");
    const auto positions = strands.findAttribute<Imath::V3f>("P");
    const auto normals = strands.findAttribute<Imath::V3f>("N");
    if (!vertexCounts || !positions || !normals) {
        // An object with none of them is merely empty; one with some has lost the others.
        if (vertexCounts || positions || normals) {
            HX::logError("Strands \"" + strands.name() + "\" have no " +
                         (!vertexCounts ? "Int attribute \"numVertices\""
                          : !positions  ? "Vector attribute \"P\""
                                        : "Vector attribute \"N\"") +
                         "; no strand is built.");
        }
        return;
    }
    // A present but empty numVertices gives no strands and no report.
    if (vertexCounts->values().empty()) {
        return;
    }
    const std::vector<std::int32_t>& counts = vertexCounts->values();
    const std::vector<Imath::V3f>& p = positions->values();
    const std::vector<Imath::V3f>& n = normals->values();
    const std::size_t curves = counts.size();
    std::size_t total = 0;
    // Example: counts {4, 3} need 7 values of P. A P holding 6 values is rejected, while one
    // holding 8 is accepted and its last value is never read. "N" holds one normal per curve, not
    // one per point.
    for (const std::int32_t count : counts) {
        total += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    const bool negativeCount =
        std::any_of(counts.begin(), counts.end(), [](std::int32_t count) { return count < 0; });
    if (negativeCount || total > p.size() || n.size() < curves) {
        HX::logError("Strands \"" + strands.name() + "\": " + std::to_string(curves) +
                     " curves of " + std::to_string(total) + " points do not match " +
                     std::to_string(p.size()) + " values of \"P\" and " + std::to_string(n.size()) +
                     " of \"N\"; no strand is built.");
        return;
    }

    // Rest roots, rest normals and static lengths are read only for guide sets; a groom derives
    // its rest data from the earliest sample below.
    const bool guideSet = isGuideSet();
    const auto* staticLengths =
        guideSet ? perCurveValues<float>(strands, "staticLength", curves) : nullptr;
    const auto* restRoots =
        guideSet ? perCurveValues<Imath::V3f>(strands, "Pref", curves) : nullptr;
    const auto* restNormals =
        guideSet ? perCurveValues<Imath::V3f>(strands, "Nref", curves) : nullptr;
    const auto* motionOffsets = perCurveValues<Imath::V3f>(strands, "motion_offset", curves);
    const auto* motionRotations = perCurveValues<float>(strands, "motion_rotation", curves, 9);
    const auto* selected = perCurveValues<std::int32_t>(strands, "ui_selected", curves);
    const std::vector<Imath::V3f>& earliestPositions = earliestValues(*positions);
    const std::vector<Imath::V3f>& earliestNormals = earliestValues(*normals);

    // A negative count of repeated ends would read before each curve; it drops nothing.
    const std::size_t trim = m_repeatEnds > 0 ? static_cast<std::size_t>(m_repeatEnds) : 0;
    m_strands.resize(curves);
    std::size_t first = 0;
    for (std::size_t f = 0; f < curves; ++f) {
        hxKobuStrand& strand = m_strands[f];
        // counts[f] is known to be non-negative here, after the check above.
        const auto count = static_cast<std::size_t>(counts[f]);
        // Example: with repeatEnds 1, a 5-point curve keeps points 1..3 of its slice, and a
        // 1-point curve keeps none. first still advances by the full count, so later curves stay
        // aligned.
        if (count >= 2 * trim) {
            strand.setPoints(std::vector<Imath::V3f>(p.begin() + first + trim,
                                                     p.begin() + first + count - trim));
        }
        // Without staticLength, the reference length is the strand's m_length as it stands after
        // setPoints.
        strand.m_referenceLength = valueOr(staticLengths, f, strand.m_length);
        strand.m_poseOffset = valueOr(motionOffsets, f, Imath::V3f(0.0f));
        // Without motion_rotation the pose rotation is Imath::M33f's default, the identity.
        strand.setPoseRotation(motionRotations ? rotationFromRows(*motionRotations, f)
                                               : Imath::M33f());
        strand.m_normal = n[f];
        strand.m_selected = valueOr(selected, f, 0) != 0;
        if (restRoots) {
            strand.m_referenceRoot = (*restRoots)[f];
        } else if (!strand.m_points.empty()) {
            // A groom's root is the first kept point in the earliest sample, at index first +
            // trim. The current point is used when that sample is shorter. A pointless strand
            // without Pref keeps its default root.
            strand.m_referenceRoot = valueOr(&earliestPositions, first + trim, strand.m_points[0]);
        }
        strand.m_referenceNormal =
            restNormals ? (*restNormals)[f] : valueOr(&earliestNormals, f, n[f]);
        first += count;
    }
}

void hxKobuStrandSystem::readPerStrandAttributes(const GeoObject& strands) {
    // Sorted names, so that the order of the part attributes (and with it the random draws of
    // the part choice) does not depend on the hash map's layout.
    std::set<std::string> names;
    // Only float attributes with exactly one value per built strand qualify. With no strands, only
    // empty float attributes qualify.
    for (const auto& entry : strands.attributes()) {
        const auto values = std::dynamic_pointer_cast<HX::FloatAttribute>(entry.second);
        if (values && values->values().size() == m_strands.size() &&
            reservedAttributeNames().count(entry.first) == 0) {
            names.insert(entry.first);
        }
    }
    for (const std::string& name : names) {
        // The container and, where they apply, the part list or m_partRandomnessAttribute share
        // this one new attribute object, so a change through one is seen through the others.
        auto copy = std::make_shared<HX::FloatAttribute>(*strands.findAttribute<float>(name));
        m_attributes->addAttribute(name, copy);
        if (name == kPartRandomnessName) {
            m_partRandomnessAttribute = copy;
        } else if (name.compare(0, std::char_traits<char>::length(kPartPrefix), kPartPrefix) == 0) {
            m_partAttributes.push_back(copy);
        }
    }
    // These three stay null unless the object carried them as per-strand floats; guideInfluences
    // checks for all three.
    m_innerRadius = attribute("innerRadius");
    m_outerRadius = attribute("outerRadius");
    m_guideWeight = attribute("weight");
}

std::shared_ptr<HX::FloatAttribute> hxKobuStrandSystem::attribute(const std::string& name) const {
    return m_attributes->findAttribute<float>(name);
}

bool hxKobuStrandSystem::hasAttribute(const std::string& name) const {
    return attribute(name) != nullptr;
}

// A negative radius still gives a positive square, but nearestGuideWeights applies the radius only
// when the radius itself is above 0.
void hxKobuStrandSystem::setRadiusOfInfluence(float radius) {
    m_radiusOfInfluence = radius;
    m_radiusOfInfluenceSquared = radius * radius;
}

// P is filled by appending each strand's points in order, while the per-curve arrays are sized to
// the strand count and filled by index.
HX::GeoObject::Ptr hxKobuStrandSystem::toStrandsObject(GeoObject::Ptr target) const {
    if (!target) {
        target = std::make_shared<GeoObject>(m_name, HX::Strands);
    }
    target->setIdentifier(m_sourceIdentifier);
    const std::size_t count = m_strands.size();
    std::size_t pointTotal = 0;
    for (const hxKobuStrand& strand : m_strands) {
        pointTotal += strand.m_points.size();
    }
    auto& points = target->createAttribute<Imath::V3f>("P", 0, HX::Sampled)->writableValues();
    points.reserve(pointTotal);
    auto& vertexCounts =
        target->createAttribute<std::int32_t>("numVertices", count, HX::Static)->writableValues();
    auto& normals = target->createAttribute<Imath::V3f>("N", count, HX::Sampled)->writableValues();
    auto& selected =
        target->createAttribute<std::int32_t>("ui_selected", count, HX::Static)->writableValues();

    appendValue<std::int32_t>(*target, "system_type", m_systemType);
    appendValue<float>(*target, "radiusOfInfluence", m_radiusOfInfluence);
    appendValue<std::int32_t>(*target, "maxNumberOfGuideInfluences", m_maxNumberOfGuideInfluences);
    appendValue<std::int32_t>(*target, "stickToSurface", m_stickToSurface ? 1 : 0);
    appendValue<float>(*target, "partRandomness", m_partRandomness);
    appendValue<std::int32_t>(*target, "hasExplicitGuideReference",
                              m_hasExplicitGuideReference ? 1 : 0);

    // A strand without points writes a count of 0 and appends nothing, which keeps later curves
    // aligned with their counts.
    for (std::size_t j = 0; j < count; ++j) {
        const hxKobuStrand& strand = m_strands[j];
        points.insert(points.end(), strand.m_points.begin(), strand.m_points.end());
        vertexCounts[j] = static_cast<std::int32_t>(strand.m_points.size());
        normals[j] = strand.m_normal;
        selected[j] = strand.m_selected ? 1 : 0;
    }
    // Only guide sets write rest data, matching buildStrands, which reads it only for guide sets.
    // A groom rebuilt from this output derives its roots from P again.
    if (isGuideSet()) {
        auto& roots =
            target->createAttribute<Imath::V3f>("Pref", count, HX::Sampled)->writableValues();
        auto& restNormals =
            target->createAttribute<Imath::V3f>("Nref", count, HX::Sampled)->writableValues();
        auto& lengths =
            target->createAttribute<float>("staticLength", count, HX::Static)->writableValues();
        for (std::size_t j = 0; j < count; ++j) {
            roots[j] = m_strands[j].m_referenceRoot;
            restNormals[j] = m_strands[j].m_referenceNormal;
            lengths[j] = m_strands[j].m_referenceLength;
        }
    }
    // Each stored per-strand attribute, including "s" and "t" after binding, is copied as its own
    // element type, which dispatchAttributeType hands to the lambda as a tag.
    for (const auto& entry : m_attributes->attributes()) {
        HX::dispatchAttributeType(entry.second->type(), [&](auto tag) {
            using Typed = HX::Attribute<typename decltype(tag)::type>;
            target->addAttribute(entry.first,
                                 std::make_shared<Typed>(static_cast<const Typed&>(*entry.second)));
        });
    }
    return target;
}

// The root positions depend on the surface offsets, so clearing the trees here makes prepare
// rebuild both.
void hxKobuStrandSystem::releaseTrees() {
    m_rootPositions.clear();
    m_posedRootPositions.clear();
    m_rootTree.reset();
    m_posedRootTree.reset();
}

// Finds or creates the attribute and resizes it to the strand count, with new float entries set to
// 0, so bindStrand can index it by strand.
std::vector<float>& hxKobuStrandSystem::perStrandValues(const std::string& name) {
    auto values = m_attributes->findAttribute<float>(name);
    if (!values) {
        values = m_attributes->createAttribute<float>(name, m_strands.size(), HX::Static);
    }
    std::vector<float>& array = values->writableValues();
    array.resize(m_strands.size());
    return array;
}

// A null surface is ignored. force drops the current surface, so the name test below then always
// takes the new one.
void hxKobuStrandSystem::setSurface(const HX::GeoTriMeshFn::Ptr& surface, bool force) {
    if (!surface) {
        return;
    }
    if (force) {
        m_surface.reset();
    }
    // Surfaces are compared by mesh name only. A new surface without vertices clears the trees and
    // returns without being stored, so m_surface keeps its previous value, or stays null when
    // forced.
    if (!m_surface || m_surface->mesh()->name() != surface->mesh()->name()) {
        releaseTrees();
        if (surface->vertexCount() == 0) {
            return;
        }
        m_surface = surface;
    }
    // The trees were already released above, so a system without strands still loses them.
    if (m_strands.empty()) {
        return;
    }
    // Binding reads the surface's motion, so it must exist; building it is a no-op when the
    // evaluation driver already did.
    m_surface->buildTransforms();
    m_surface->searchTree();
    // "s" and "t" are fetched and sized on one thread before the parallel loop; each worker then
    // writes only its own index.
    std::vector<float>& s = perStrandValues("s");
    std::vector<float>& t = perStrandValues("t");
    const auto meshNormals = m_surface->mesh()->findAttribute<Imath::V3f>("N");
    const std::vector<Imath::V3f>* surfaceNormals = meshNormals ? &meshNormals->values() : nullptr;

    // With grain size 1, TBB may split the range down to single strands, since each strand costs a
    // closest-point query.
    tbb::affinity_partitioner partitioner;
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(
        Range(0, m_strands.size(), kBindingGrainSize),
        [&](const Range& range) {
            for (std::size_t j = range.begin(); j != range.end(); ++j) {
                bindStrand(j, surfaceNormals, s, t);
            }
        },
        partitioner);
}

// Writes only m_strands[index], s[index] and t[index], so calls for different indices can run at
// the same time.
void hxKobuStrandSystem::bindStrand(std::size_t index,
                                    const std::vector<Imath::V3f>* surfaceNormals,
                                    std::vector<float>& s, std::vector<float>& t) {
    hxKobuStrand& strand = m_strands[index];
    Imath::V3f closest;
    Imath::V3f closestNormal;
    Imath::V3f weights;
    int triangleIndex = -1;
    // When no closest point is found, the strand keeps its previous offsets, rotation and frame,
    // and s, t keep their current values.
    if (!m_surface->closestPoint(strand.m_referenceRoot, closest, closestNormal, weights,
                                 triangleIndex, strand.m_referenceNormal)) {
        return;
    }
    // The rest-to-surface offset seeds the pose offset, which then gains the surface's
    // interpolated motion. Guide sets take the surface normal and a zero surface offset, so
    // prepare places their roots exactly at the rest roots.
    strand.m_surfaceOffset = closest - strand.m_referenceRoot;
    strand.m_poseOffset = strand.m_surfaceOffset;
    if (isGuideSet()) {
        strand.m_normal = closestNormal;
        strand.m_surfaceOffset = Imath::V3f(0.0f);
    }

    const HX::GeoTriMeshFn::Triangle& triangle = m_surface->triangle(triangleIndex);
    Imath::M33f rotation(0.0f);
    Imath::V3f surfaceNormal(0.0f);
    Imath::V3f uTangent(0.0f);
    Imath::V3f vTangent(0.0f);
    float u = 0.0f;
    float v = 0.0f;
    // Blends each corner's motion offset, rotation, normal, tangents and (u, v) with the
    // barycentric weights. Example: weights (0.5, 0.25, 0.25) and corner u values (0, 1, 0) give s
    // = 0.25. The rotation sum starts from the zero matrix.
    for (int k = 0; k < 3; ++k) {
        const HX::GeoTriMeshFn::Vertex& corner = m_surface->cornerVertex(triangleIndex, k);
        const auto vertex = static_cast<std::size_t>(corner.index);
        strand.m_poseOffset += weights[k] * m_surface->motionOffset(vertex);
        rotation += triangle.rotations[k] * weights[k];
        // Without mesh normals, or past their end, the closest-point normal stands in for the
        // corner's normal.
        surfaceNormal += weights[k] * valueOr(surfaceNormals, vertex, closestNormal);
        uTangent += weights[k] * corner.uTangent;
        vTangent += weights[k] * corner.vTangent;
        u += weights[k] * triangle.u[k];
        v += weights[k] * triangle.v[k];
    }
    strand.setPoseRotation(rotation);
    strand.m_surfaceNormal = surfaceNormal;
    // The normalised sum of the two normalised tangents points halfway between the u and v
    // directions.
    strand.m_surfaceTangent = (uTangent.normalized() + vTangent.normalized()).normalized();
    s[index] = u;
    t[index] = v;
}

// Each tree is built only when missing, so later calls reuse it until releaseTrees clears it.
void hxKobuStrandSystem::prepare() {
    const std::size_t count = m_strands.size();
    if (!m_rootTree) {
        m_rootPositions.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            m_rootPositions[j] = m_strands[j].m_referenceRoot + m_strands[j].m_surfaceOffset;
        }
        m_rootTree = std::make_shared<HX::KDTree<float>>();
        m_rootTree->build(m_rootPositions);
    }
    if (!m_posedRootTree) {
        m_posedRootPositions.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            // The pose origin comes from the strand; adding m_poseOffset moves it by the surface
            // motion recorded in bindStrand.
            m_posedRootPositions[j] = m_strands[j].poseOrigin() + m_strands[j].m_poseOffset;
        }
        m_posedRootTree = std::make_shared<HX::KDTree<float>>();
        m_posedRootTree->build(m_posedRootPositions);
    }
}

// Asks for min(clamped k, tree size) neighbours. The tree writes squared distances straight into
// the caller's array, while indices pass through a local uint32 buffer and are copied out as
// int32. Weights are only cleared here.
std::size_t hxKobuStrandSystem::nearestRoots(const Imath::V3f& position, int k,
                                             std::int32_t* indices, float* weights,
                                             float* distancesSquared) const {
    clearSlots(k, indices, weights, distancesSquared);
    if (!m_rootTree || m_rootTree->size() == 0 || k < 1) {
        return 0;
    }
    std::array<std::uint32_t, kInfluenceSlots> nearest{};
    const std::size_t wanted = std::min<std::size_t>(usedSlots(k), m_rootTree->size());
    const std::size_t found =
        m_rootTree->nearest(position, wanted, nearest.data(), distancesSquared);
    std::copy(nearest.begin(), nearest.begin() + found, indices);
    return found;
}

float hxKobuStrandSystem::nearestGuideWeights(const Imath::V3f& position, const Imath::V3f& normal,
                                              int k, std::int32_t* indices, float* weights,
                                              float* distancesSquared) const {
    const std::size_t found = nearestRoots(position, k, indices, weights, distancesSquared);
    float total = 0.0f;
    for (std::size_t j = 0; j < found; ++j) {
        const float distance = distancesSquared[j];
        // Imath's ^ is the dot product. Example: a dot of 0.8 at squared distance 0.04 gives a
        // weight of about 20, while a strand facing away gets a negative dot and then weight 0.
        float weight = (normal ^ m_strands[indices[j]].m_normal) / (distance + kFloatEpsilon);
        if (weight < 0.0f ||
            (m_radiusOfInfluence > 0.0f && distance > m_radiusOfInfluenceSquared)) {
            weight = 0.0f;
        }
        weights[j] = weight;
        total += weight;
    }
    // When every weight is 0, the slots keep their zeros and 0 is returned.
    if (total > 0.0f) {
        divideWeights(weights, found, total);
        return 1.0f;
    }
    return total;
}

bool hxKobuStrandSystem::hasGuideAttributes() const {
    return m_innerRadius && m_outerRadius && m_guideWeight;
}

void hxKobuStrandSystem::reportMissingGuideAttributes() const {
    // The atomic exchange lets exactly one thread log the report, however many are querying at
    // once.
    if (m_missingGuideAttributesReported.exchange(true)) {
        return;
    }
    std::string missing;
    const std::pair<const char*, bool> required[] = {{"innerRadius", m_innerRadius != nullptr},
                                                     {"outerRadius", m_outerRadius != nullptr},
                                                     {"weight", m_guideWeight != nullptr}};
    for (const auto& [attributeName, present] : required) {
        if (!present) {
            missing += std::string(missing.empty() ? "" : ", ") + "\"" + attributeName + "\"";
        }
    }
    HX::logError("Guide set \"" + m_name + "\" lacks the per-guide attribute(s) " + missing +
                 "; its guides influence nothing.");
}

float hxKobuStrandSystem::guideInfluences(const Imath::V3f& position, const Imath::V3f& normal,
                                          int k, std::int32_t* indices, float* weights,
                                          float* distancesSquared) const {
    if (!hasGuideAttributes()) {
        clearSlots(k, indices, weights, distancesSquared);
        reportMissingGuideAttributes();
        return 0.0f;
    }
    const std::size_t found = nearestRoots(position, k, indices, weights, distancesSquared);
    const std::vector<float>& inner = m_innerRadius->values();
    const std::vector<float>& outer = m_outerRadius->values();
    const std::vector<float>& guideWeight = m_guideWeight->values();
    float total = 0.0f;
    for (std::size_t j = 0; j < found; ++j) {
        const std::int32_t guide = indices[j];
        float weight = 0.0f;
        // Guides facing away get 0 before any radius test. Example: inner 1, outer 2 and squared
        // distance 2.5 give 1 - (2.5 - 1)/(4 - 1) = 0.5, multiplied by the guide's weight.
        if ((normal ^ m_strands[guide].m_normal) > 0.0f) {
            const float distance = distancesSquared[j];
            const float innerRadius = strandValue(inner, guide);
            const float outerRadius = strandValue(outer, guide);
            const float innerSquared = innerRadius * innerRadius;
            const float outerSquared = outerRadius * outerRadius;
            // At or beyond the outer radius in squared distance, the weight stays 0.
            if (outerSquared > distance) {
                const float falloff =
                    distance <= innerSquared
                        ? 1.0f
                        : 1.0f - (distance - innerSquared) / (outerSquared - innerSquared);
                weight = falloff * strandValue(guideWeight, guide);
            }
        }
        weights[j] = weight;
        total += weight;
    }
    // A sum at or below 1 is kept as it is, so partial guide coverage returns a total below 1.
    if (total > 1.0f) {
        divideWeights(weights, found, total);
        return 1.0f;
    }
    return total;
}

float hxKobuStrandSystem::choosePart(Imath::Rand32& random, int k, const std::int32_t* indices,
                                     float* weights) const {
    const int slots = usedSlots(k);
    // The weighted sum of a per-strand value over the slots, which is an average when the weights
    // arrive normalised.
    const auto blend = [&](const std::vector<float>& values) {
        float sum = 0.0f;
        for (int j = 0; j < slots; ++j) {
            sum += weights[j] * strandValue(values, indices[j]);
        }
        return sum;
    };
    if (!m_partAttributes.empty()) {
        // The randomness is the blended per-strand part_randomness when it exists, else the
        // system's partRandomness.
        const float randomness = m_partRandomnessAttribute
                                     ? blend(m_partRandomnessAttribute->values())
                                     : m_partRandomness;
        std::size_t chosen = 0;
        float best = 0.0f;
        for (std::size_t m = 0; m < m_partAttributes.size(); ++m) {
            // nextf lies in [0, 1), so each density is scaled by a factor in (1 - randomness, 1].
            // Example: density 0.6, randomness 0.5 and draw 0.4 give 0.48. Part 0 seeds best, so
            // it wins when every density is 0, and ties keep the earlier part.
            const float density =
                blend(m_partAttributes[m]->values()) * (1.0f - random.nextf() * randomness);
            if (m == 0 || density > best) {
                chosen = m;
                best = density;
            }
        }
        const std::vector<float>& part = m_partAttributes[chosen]->values();
        // Each weight is multiplied by its strand's membership in the chosen part, so strands
        // outside that part drop to 0.
        for (int j = 0; j < slots; ++j) {
            weights[j] *= strandValue(part, indices[j]);
        }
    }
    // Without part attributes, only this renormalisation runs.
    float total = 0.0f;
    for (int j = 0; j < slots; ++j) {
        total += weights[j];
    }
    if (total > 0.0f) {
        divideWeights(weights, static_cast<std::size_t>(slots), total);
        return 1.0f;
    }
    return total;
}

// Example: a guide set with maxNumberOfGuideInfluences 4 and 100 guides uses 4 slots; with 12,
// which is not below 10, it uses 9. A groom of 3 strands uses 3, and a negative maximum counts as
// 0.
int hxKobuStrandSystem::influenceCount() const {
    int limit = kInfluenceSlots;
    if (isGuideSet() && m_maxNumberOfGuideInfluences < 10) {
        limit = std::max(m_maxNumberOfGuideInfluences, 0);
    }
    return static_cast<int>(
        std::min<std::size_t>(m_strands.size(), static_cast<std::size_t>(limit)));
}
