/*
 * Displaces fibres or particles in place. beginObject chooses the points by object type, taking
 * the writable fibres or a required "P". It also binds the fibres' "length", the element ids and
 * the poses. computeRange walks each element's vertices, evaluating direction, weight and amount
 * at every vertex. Each point moves through its element's displacement, and a fibre's length is
 * then recomputed. endEvaluation drops every binding.
 */
#include "nodes/hxKobuDisplacement.h"

#include <cstdint>
#include <string>

#include "engine/hxKobuNodeDataBlock.h"
#include "nodes/common/FibreLength.h"
#include "nodes/common/RequiredValues.h"

using kobu::displacement::ElementDisplacement;

hxKobuDisplacement::hxKobuDisplacement() = default;
hxKobuDisplacement::~hxKobuDisplacement() = default;

void hxKobuDisplacement::declareParameters() {
    m_weight = addFloatParameter("weight", 1.0f, "Weight").withRange(0.0f, 1.0f);
    m_amount = addFloatParameter("amount", 0.0f, "Amount").withRange(-5.0f, 5.0f);
    m_direction = addVectorExpressionParameter("direction", "$N", "Direction");
}

bool hxKobuDisplacement::beginObject() {
    HX::GeoObject& object = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(object));
    // The object type decides both where the points come from and how vertices map to elements.
    m_isFibres = object.type() == HX::Fibres;
    std::string problem;
    if (m_isFibres) {
        m_points = m_fibres.read(object, count, problem) ? m_fibres.points() : nullptr;
    } else {
        m_points = kobu::requiredValues<Imath::V3f>(object, "P", count, problem);
    }
    if (!m_points) {
        reportError(problem);
        return false;
    }
    // Fibres without a "length" have none to keep up to date.
    m_lengths =
        m_isFibres ? kobu::requiredValues<float>(object, "length", count, problem) : nullptr;
    // Ids and poses are rebuilt for every object, so none of them carry over from the previous
    // one.
    m_ids = kobu::ElementIds(object, count);
    m_poses = kobu::displacement::ElementPoses(object);
    return true;
}

namespace {

/// The per-vertex parameters, looked up once per range.
struct DisplacementRecords {
    // These are references into the data block, so they stay valid only for the range that looked
    // them up.
    const hxKobuNode::ParameterRecord& weight;
    const hxKobuNode::ParameterRecord& amount;
    const hxKobuNode::ParameterRecord& direction;
};

/// Moves vertices [first, first + count) of one element with `move`, evaluating the
/// parameters at each vertex in order.
void displaceVertices(hxKobuNode::DataBlock& block, const DisplacementRecords& records,
                      ElementDisplacement move, Imath::V3f* points, std::size_t first,
                      std::size_t count) {
    // The parameters are read in the same order at every vertex, so expressions that draw random
    // numbers repeat.
    for (std::size_t v = first; v < first + count; ++v) {
        block.setVertex(static_cast<int>(v));
        const Imath::V3d direction = records.direction.vector();
        const auto weight = static_cast<float>(records.weight.scalar());
        const auto amount = static_cast<float>(records.amount.scalar());
        // The element's displacement applies the offset from along, so the pose rule of the class
        // is kept per vertex.
        move.move(points[v], ElementDisplacement::along(direction, amount, weight));
    }
}

}  // namespace

void hxKobuDisplacement::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const DisplacementRecords records{block.parameter(m_weight), block.parameter(m_amount),
                                      block.parameter(m_direction)};
    for (int i = begin; i < end; ++i) {
        const auto element = static_cast<std::size_t>(i);
        if (hasGroupFilter() && !inGroup(m_ids.key(element))) {
            continue;
        }
        block.setElement(i);
        // A particle is an element of one vertex: its own.
        const std::size_t first = m_isFibres ? m_fibres.spans().first(element) : element;
        const std::size_t count = m_isFibres ? m_fibres.spans().count(element) : 1;
        // The pose is looked up once per element and shared by all of its vertices.
        displaceVertices(block, records, m_poses.displacementOf(element), m_points, first, count);
        if (m_lengths) {
            // Recomputed from this element's moved points only; particles never get here, since
            // their lengths pointer is null.
            m_lengths[element] = kobu::fibreLength(m_points + first, count);
        }
    }
}

void hxKobuDisplacement::endEvaluation() {
    // Resets every per-object binding, so nothing points into an object after the evaluation ends.
    m_fibres.clear();
    m_ids = kobu::ElementIds();
    m_poses = kobu::displacement::ElementPoses();
    m_points = nullptr;
    m_lengths = nullptr;
}
