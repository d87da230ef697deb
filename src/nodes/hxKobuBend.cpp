/*
 * Bends fibres in place, one fibre at a time. beginObject reads the writable fibres, then
 * "strandu" per vertex and "length" per fibre, sized from the spans. computeRange gathers each
 * fibre's parameters and one random draw into BendValues, asks ProgressiveBend for a plan and
 * applies it to the fibre's points. The draw comes from a stream keyed on the fibre and the seed,
 * so the split of ranges across threads does not change the result.
 */
#include "nodes/hxKobuBend.h"

#include <string>

#include <ImathRandom.h>

#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/bend/ProgressiveBend.h"
#include "nodes/common/RequiredValues.h"

hxKobuBend::hxKobuBend() = default;
hxKobuBend::~hxKobuBend() = default;

void hxKobuBend::declareParameters() {
    m_bend = addFloatParameter("bend", 0.0f, "Bend").withRange(-3.0f, 3.0f);
    m_bendRandom = addFloatParameter("bendRandom", 0.0f, "Bend Random").withRange(0.0f, 1.0f);
    m_bendDirection =
        addFloatParameter("bendDirection", 0.0f, "Bend Direction").withRange(-1.0f, 1.0f);
    m_bendStart = addFloatParameter("bendStart", 0.0f, "Bend Start").withRange(0.0f, 1.0f);
    m_bendEnd = addFloatParameter("bendEnd", 1.0f, "Bend End").withRange(0.0f, 1.0f);
    m_normal = addVectorExpressionParameter("normal", "$N", "Normal");
    m_up = addVectorParameter("up", Imath::V3f(0.0f, 1.0f, 0.0f), "Up Vector");
}

bool hxKobuBend::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string problem;
    if (m_fibres.read(fibres, count, problem)) {
        // The vertex count comes from the spans, so the fibres must be read before "strandu" can
        // be checked.
        const std::size_t vertices = m_fibres.spans().vertexCount();
        m_strandu = kobu::requiredValues<float>(fibres, "strandu", vertices, problem);
        m_lengths = kobu::requiredValues<float>(fibres, "length", count, problem);
        if (m_strandu && m_lengths) {
            // The seed is taken per object, on success only.
            m_seed = standardSeed();
            return true;
        }
    }
    // Whichever step failed last leaves its text in `problem`, and the object is not bent.
    reportError(problem);
    return false;
}

void hxKobuBend::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& bend = block.parameter(m_bend);
    const ParameterRecord& bendRandom = block.parameter(m_bendRandom);
    const ParameterRecord& bendDirection = block.parameter(m_bendDirection);
    const ParameterRecord& bendStart = block.parameter(m_bendStart);
    const ParameterRecord& bendEnd = block.parameter(m_bendEnd);
    const ParameterRecord& normal = block.parameter(m_normal);
    const ParameterRecord& up = block.parameter(m_up);

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t key = m_fibres.key(fibre);
        const std::size_t count = m_fibres.spans().count(fibre);
        // Fibres outside the group, and fibres with fewer than 2 vertices (no segment to turn),
        // are left unchanged.
        if ((hasGroupFilter() && !inGroup(key)) || count < 2) {
            continue;
        }
        const std::size_t first = m_fibres.spans().first(fibre);
        block.setElement(i);
        // Expressions evaluate at the fibre's root vertex.
        block.setVertex(static_cast<int>(first));

        // Read in a fixed order, so that expressions drawing random numbers repeat.
        kobu::bend::BendValues values;
        values.bendRandom = static_cast<float>(bendRandom.scalar());
        values.start = static_cast<float>(bendStart.scalar());
        values.end = static_cast<float>(bendEnd.scalar());
        values.direction = static_cast<float>(bendDirection.scalar());
        values.up = Imath::V3f(up.vector());
        // A fresh stream per fibre, from its key and the seed; its first draw is this fibre's
        // random share.
        Imath::Rand32 random = HX::elementRandom(key, m_seed);
        values.draw = random.nextf();
        values.bend = static_cast<float>(bend.scalar());
        values.normal = Imath::V3f(normal.vector());
        // The sign is taken from the double value, so a bend that rounds to -0.0f in float still
        // counts as reversed.
        values.reversed = bend.scalar() < 0.0;

        const auto plan = kobu::bend::ProgressiveBend::plan(values);
        // No plan means this fibre cannot be bent, and its points stay as they are.
        if (plan) {
            plan->apply(m_fibres.points() + first, m_strandu + first, count, m_lengths[fibre]);
        }
    }
}

void hxKobuBend::endEvaluation() {
    // Releases the fibres and the raw pointers taken in beginObject.
    m_fibres.clear();
    m_strandu = nullptr;
    m_lengths = nullptr;
}
