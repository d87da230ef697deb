/*
 * Bends each fibre of a Fibres object as if blown by wind, one object at a time. beginObject binds
 * the fibres' vertex view, looks up the optional per-fibre pose attributes, caches raw pointers to
 * their values and computes time times scene scale. computeRange then runs on worker threads: it
 * reads the per-vertex wind parameters, samples a gust at each fibre's first vertex and hands the
 * fibre to that thread's own WindPush. endObject drops every binding and the per-thread pushes.
 * The workers only read the cached pointers and scaled time, so beginObject must come before any
 * range and endObject after all of them.
 */
#include "nodes/hxKobuMotion.h"

#include "engine/hxKobuNodeDataBlock.h"
#include "nodes/common/VertexParameters.h"

namespace {

using WindParameters = kobu::VertexParameters<hxKobuMotion::kWindValueCount>;

// Turns one vertex's parameter values into a wind shape. Scalars come from the x component, and
// the direction is normalised, so only its orientation reaches the shape.
kobu::motion::WindShape windOf(const WindParameters::Values& values) {
    kobu::motion::WindShape shape;
    shape.motion = values[hxKobuMotion::Motion].x;
    shape.wind = values[hxKobuMotion::Wind].x;
    shape.direction = values[hxKobuMotion::Direction].normalized();
    shape.spread = values[hxKobuMotion::Spread].x;
    shape.falloff = values[hxKobuMotion::Falloff].x;
    return shape;
}

/// True when `element` holds a value that the file gave, which a declared default must not
/// replace.
bool hasStoredValue(const pugi::xml_node& element) {
    // A missing child is a null node, which converts to false, so it counts as not stored.
    return element && element.attribute("value");
}

}  // namespace

hxKobuMotion::hxKobuMotion() = default;
hxKobuMotion::~hxKobuMotion() = default;

void hxKobuMotion::declareParameters() {
    m_motion = addFloatParameter("motion", 0.1f, "Motion").withRange(0.0f, 1.0f);
    // The time defaults to the graph's own time variable, which a float declaration cannot
    // express; a value stored in the file still wins.
    const bool timeStored = hasStoredValue(element().child("time"));
    m_time = addFloatParameter("time", 0.0f, "Time");
    if (!timeStored) {
        m_time->setExpressionText("$time");
    }
    m_sceneScale = addFloatParameter("sceneScale", 0.01f, "Scene Scale");
    beginGroup("Wind");
    m_windStrength = addFloatParameter("wind", 1.0f, "Wind");
    m_direction = addVectorParameter("direction", Imath::V3f(1.0f, 0.0f, 0.0f), "Direction");
    m_scale = addFloatParameter("scale", 1.0f, "Scale");
    m_spread = addFloatParameter("spread", 0.0f, "Spread").withRange(0.0f, 1.0f);
    m_falloff = addFloatParameter("falloff", 2.0f, "Fall Off").withRange(0.0f, 2.0f);
}

bool hxKobuMotion::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    // An empty string means the bind succeeded. Any other text is the reason, and the object is
    // then skipped.
    const std::string problem = m_fibres.bind(fibres, count);
    if (!problem.empty()) {
        reportError(problem);
        return false;
    }
    // Without a pose per fibre the fibres stand in their current pose already.
    m_rotations = fibres.findAttribute<float>("motion_rotation");
    m_offsets = fibres.findAttribute<Imath::V3f>("motion_offset");
    // The pose is all or nothing. It needs nine rotation floats and one offset per fibre (100
    // fibres: at least 900 floats and 100 offsets), and if either attribute is missing or short,
    // both are dropped.
    if (!m_rotations || m_rotations->values().size() < 9 * count || !m_offsets ||
        m_offsets->values().size() < count) {
        m_rotations.reset();
        m_offsets.reset();
    }
    // poseOf tests only the rotation pointer, which is enough because the check above keeps or
    // resets the two attributes together.
    m_rotationValues = m_rotations ? m_rotations->values().data() : nullptr;
    m_offsetValues = m_offsets ? m_offsets->values().data() : nullptr;
    // Computed once per object for all workers, for example time 24 at scene scale 0.01 gives
    // 0.24.
    m_scaledTime = value(m_time) * value(m_sceneScale);
    return true;
}

void hxKobuMotion::poseOf(std::size_t fibre, kobu::motion::WindFibre& view) const {
    if (!m_rotationValues) {
        return;
    }
    // Fibre 3's rotation starts at float 27. The nine values fill the matrix row by row.
    const float* r = m_rotationValues + 9 * fibre;
    view.rotation = Imath::M33f(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    view.offset = m_offsetValues[fibre];
}

void hxKobuMotion::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    // The slot order must match the WindValue enum, because windOf indexes the sampled values by
    // those enumerators.
    const WindParameters wind(block, {m_motion->slot(), m_windStrength->slot(), m_direction->slot(),
                                      m_spread->slot(), m_falloff->slot()});
    const auto windAt = [&wind](int vertex) { return windOf(wind.at(vertex)); };
    const ParameterRecord& scale = block.parameter(m_scale);
    // Each thread has its own push, so ranges never share one.
    kobu::motion::WindPush& push = m_pushes.local();

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        if (hasGroupFilter() && !inGroup(m_fibres.key(fibre))) {
            continue;
        }
        // The view starts with an identity rotation and zero offset, which poseOf overwrites only
        // when a pose exists.
        kobu::motion::WindFibre view{m_fibres.view(fibre), Imath::M33f(), Imath::V3f(0.0f)};
        poseOf(fibre, view);
        // Points the data block at this fibre and its first vertex before the scale and wind
        // values are read for it.
        block.setElement(i);
        block.setVertex(view.firstVertex);
        // An empty fibre has no root position to sample the gust from.
        if (view.vertexCount == 0) {
            continue;
        }
        const kobu::motion::WindGust gust = kobu::motion::WindGust::at(
            view.positions[0], static_cast<float>(scale.scalar()), m_scaledTime);
        push.apply(view, gust, windAt);
    }
}

void hxKobuMotion::endObject() {
    // Releases the bindings and the per-thread pushes so nothing from this object carries over to
    // the next.
    m_fibres.clear();
    m_rotations.reset();
    m_offsets.reset();
    m_rotationValues = nullptr;
    m_offsetValues = nullptr;
    m_pushes.clear();
}
