/*
 * Converts a strand system into a Fibres object. It first counts the fibres and vertices of the
 * strands that have points, and refuses counts beyond int32 or the memory budget. It then rebuilds
 * the object from the system's Strands layout, drops the fibre attribute names, creates them at
 * the counted sizes and fills them strand by strand. Strands without points make no fibre, so
 * fibre and strand indices can differ.
 */
#include "nodes/convert/StrandsToFibres.h"

#include <cstdint>
#include <vector>

#include <boost/format.hpp>

#include "engine/hxKobuMemoryBudget.h"
#include "geo/Attribute.h"
#include "geo/AttributeType.h"
#include "nodes/common/CreateValues.h"
#include "nodes/convert/FibreFromStrand.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu::convert {

namespace {

/// The fibre attributes this conversion writes; whatever the Strands layout left under these
/// names is replaced.
const char* const kFibreAttributes[] = {
    "numVertices",     "P",      "Pref", "N", "Nref", "strandu", "length", "motion_offset",
    "motion_rotation", "rootID", "id",   "s", "t"};

// Used only for the memory check: one position for "P" and one float for "strandu", 16 bytes per
// vertex.
constexpr std::uint64_t kBytesPerVertex = sizeof(Imath::V3f) + sizeof(float);  // "P", "strandu"
/// Four vectors and fifteen numbers (the nine of "motion_rotation" among them) per fibre.
constexpr std::uint64_t kBytesPerFibre = 4 * sizeof(Imath::V3f) + 15 * sizeof(float);

/// The per-strand values of `name`, or zeros when the system has none.
std::vector<float> perStrandValues(const hxKobuStrandSystem& system, const std::string& name) {
    const auto attribute = system.attribute(name);
    std::vector<float> values = attribute ? attribute->values() : std::vector<float>();
    // A missing or short attribute is padded with zeros to one value per strand; a longer one is
    // cut to that count.
    values.resize(system.strandCount(), 0.0f);
    return values;
}

/// The fibres the strands make: those with points, and their vertices.
struct FibreCounts {
    std::size_t fibres = 0;
    std::uint64_t vertices = 0;
};

// Uses the same vertexCount as the writer, so the attributes created below are exactly as long as
// what write fills.
FibreCounts countFibres(const hxKobuStrandSystem& system, const FibreFromStrand& layout) {
    FibreCounts counts;
    for (const hxKobuStrand& strand : system.strands()) {
        if (!strand.points().empty()) {
            ++counts.fibres;
            counts.vertices += layout.vertexCount(strand.points().size());
        }
    }
    return counts;
}

StrandPlacement placementOf(const hxKobuStrand& strand) {
    StrandPlacement placement;
    placement.surfaceOffset = strand.surfaceOffset();
    placement.poseOffset = strand.poseOffset();
    placement.poseRotation = strand.poseRotation();
    placement.inversePoseRotation = strand.inversePoseRotation();
    return placement;
}

}  // namespace

bool strandsToFibres(const hxKobuStrandSystem& system, const StrandsToFibresSettings& settings,
                     const HX::GeoObject::Ptr& fibres, std::string& error) {
    const FibreFromStrand layout(settings.repeatEnds);
    const FibreCounts counts = countFibres(system, layout);
    // The vertex count must fit the int32 "rootID" and "numVertices". The byte sum is evaluated
    // only after that test, so it cannot overflow; 3 vertices and 1 fibre need 3·16 + 1·108 = 156
    // bytes.
    if (counts.vertices > static_cast<std::uint64_t>(INT32_MAX) ||
        !hxKobuFitsInMemory(counts.vertices * kBytesPerVertex + counts.fibres * kBytesPerFibre)) {
        error = boost::str(boost::format("Cannot make %1% vertices from the strands of %2%: "
                                         "more than a fibres object can hold.") %
                           counts.vertices % system.name());
        return false;
    }

    // Fibre attribute names are dropped right after the layout is written, so nothing the layout
    // left under them survives into the created attributes.
    system.toStrandsObject(fibres);
    HX::GeoObject& object = *fibres;
    for (const char* name : kFibreAttributes) {
        object.removeAttribute(name);
    }
    const std::size_t fibreCount = counts.fibres;
    const auto vertexCount = static_cast<std::size_t>(counts.vertices);
    // Per-fibre attributes hold fibreCount values, "P" and "strandu" hold vertexCount, and
    // "motion_rotation" holds nine per fibre.
    auto& vertexCounts = createValues<std::int32_t>(object, "numVertices", fibreCount, HX::Static);
    auto& positions = createValues<Imath::V3f>(object, "P", vertexCount, HX::Sampled);
    auto& referenceRoots = createValues<Imath::V3f>(object, "Pref", fibreCount, HX::Static);
    auto& normals = createValues<Imath::V3f>(object, "N", fibreCount, HX::Sampled);
    auto& referenceNormals = createValues<Imath::V3f>(object, "Nref", fibreCount, HX::Static);
    auto& parameters = createValues<float>(object, "strandu", vertexCount, HX::Static);
    auto& lengths = createValues<float>(object, "length", fibreCount, HX::Static);
    auto& offsets = createValues<Imath::V3f>(object, "motion_offset", fibreCount, HX::Static, true);
    auto& rotations =
        createValues<float>(object, "motion_rotation", 9 * fibreCount, HX::Static, true);
    auto& roots = createValues<std::int32_t>(object, "rootID", fibreCount, HX::Static, true);
    auto& ids = createValues<float>(object, "id", fibreCount, HX::Static);
    auto& s = createValues<float>(object, "s", fibreCount, HX::Static);
    auto& t = createValues<float>(object, "t", fibreCount, HX::Static);
    const std::vector<float> strandS = perStrandValues(system, "s");
    const std::vector<float> strandT = perStrandValues(system, "t");

    // `fibre` counts only strands with points and `vertex` is the next fibre's first vertex; both
    // advance at the end of each written strand.
    std::size_t fibre = 0;
    std::size_t vertex = 0;
    for (std::size_t j = 0; j < system.strandCount(); ++j) {
        const hxKobuStrand& strand = system.strand(j);
        const std::vector<Imath::V3f>& points = strand.points();
        if (points.empty()) {
            continue;
        }
        const StrandPlacement placement = placementOf(strand);
        // Writes straight into the range that starts at `vertex`; the counts above sized the
        // arrays for exactly these ranges.
        layout.write(points, placement, settings.undoPose, positions.data() + vertex,
                     parameters.data() + vertex);
        const std::size_t n = layout.vertexCount(points.size());
        // Fibres lie back to back, so each root is the sum of the earlier fibres' vertex counts.
        roots[fibre] = static_cast<std::int32_t>(vertex);
        vertexCounts[fibre] = static_cast<std::int32_t>(n);
        // Unposed fibres get the identity rotation and a zero offset, so their motion attributes
        // leave them in place.
        const Imath::M33f rotation = settings.posed ? placement.poseRotation : Imath::M33f();
        offsets[fibre] =
            settings.posed ? placement.poseOffset - placement.surfaceOffset : Imath::V3f(0.0f);
        for (int k = 0; k < 9; ++k) {
            // Stored row by row: k = 5 is row 1, column 2.
            rotations[9 * fibre + static_cast<std::size_t>(k)] = rotation[k / 3][k % 3];
        }
        lengths[fibre] = strand.length();
        normals[fibre] = strand.normal();
        referenceRoots[fibre] = strand.referenceRoot();
        referenceNormals[fibre] = strand.referenceNormal();
        s[fibre] = strandS[j];
        t[fibre] = strandT[j];
        // The strand index rather than the fibre index, so a fibre keeps the id of its strand even
        // after strands without points were skipped.
        ids[fibre] = static_cast<float>(j);
        ++fibre;
        vertex += n;
    }
    return true;
}

}  // namespace kobu::convert
