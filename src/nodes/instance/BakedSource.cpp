/*
 * Makes a copy of a fibres or particles object at a given time whose points already carry their
 * pose. bakedSource duplicates and retimes the source and returns any other type unchanged.
 * bakePose then reads the fibre spans, treats each particle as a one-vertex fibre, enters every
 * element's points through its FibrePoses frame and turns its normal. Particles that lack
 * "numVertices" then get one of all ones. A span problem leaves the result null.
 */
#include "nodes/instance/BakedSource.h"

#include <cstdint>
#include <vector>

#include <ImathVec.h>

#include "geo/ObjectType.h"
#include "nodes/common/FibrePoses.h"
#include "nodes/common/FibreSpans.h"

namespace kobu::instance {

namespace {

/// The per-element count of a fibres object (its fibres) or of particles (its points).
std::size_t elementCount(const HX::GeoObject& object) {
    const auto counts = object.findAttribute<std::int32_t>("numVertices");
    const auto points = object.findAttribute<Imath::V3f>("P");
    // Particles are counted by their points, so a "numVertices" they already hold is not consulted
    // here.
    if (object.type() == HX::Fibres) {
        return counts ? counts->values().size() : 0;
    }
    return points ? points->values().size() : 0;
}

/// Poses every element (a fibre, or a particle as a one-vertex fibre) and turns its normal.
bool bakePose(HX::GeoObject& object, std::string& problem) {
    const std::size_t elements = elementCount(object);
    const auto points = object.findAttribute<Imath::V3f>("P");
    // With nothing to pose, the object stays as it is, motion attributes included, and that counts
    // as success.
    if (!points || elements == 0) {
        return true;
    }
    FibreSpans spans;
    const bool fibres = object.type() == HX::Fibres;
    if (fibres && !spans.read(object, elements, problem)) {
        return false;
    }
    const FibrePoses poses(object, elements);
    const auto normals = object.findAttribute<Imath::V3f>("N");
    std::vector<Imath::V3f>& p = points->writableValues();
    // Normals are turned only when there is one for each element; with fewer, they are left as
    // they are.
    std::vector<Imath::V3f>* n =
        normals && normals->values().size() >= elements ? &normals->writableValues() : nullptr;
    std::vector<Imath::V3f> posed;
    for (std::size_t e = 0; e < elements; ++e) {
        const FibrePoseFrame frame = poses.frame(e);
        const std::size_t first = fibres ? spans.first(e) : e;
        const std::size_t count = fibres ? spans.count(e) : 1;
        posed.resize(count);
        frame.enter(p.data() + first, count, posed.data());
        // The posed points go back over the element's own slice of "P".
        std::copy(posed.begin(), posed.end(), p.begin() + static_cast<std::ptrdiff_t>(first));
        if (n) {
            (*n)[e] = (*n)[e] * frame.rotation();
        }
    }
    object.removeAttribute("motion_offset");
    object.removeAttribute("motion_rotation");
    return true;
}

}  // namespace

HX::GeoObject::Ptr bakedSource(const HX::GeoObject& source, float time, std::string& problem) {
    HX::GeoObject::Ptr copy = source.duplicate();
    copy->setTime(time);
    if (copy->type() != HX::Fibres && copy->type() != HX::Particles) {
        return copy;
    }
    if (!bakePose(*copy, problem)) {
        return nullptr;
    }
    if (copy->type() == HX::Particles && !copy->hasAttribute("numVertices")) {
        copy->createAttribute<std::int32_t>("numVertices", elementCount(*copy), HX::Static)
            ->writableValues()
            .assign(elementCount(*copy), 1);
    }
    return copy;
}

}  // namespace kobu::instance
