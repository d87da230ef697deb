/*
 * Turns each fibre rigidly about its root. beginObject reads the writable fibres and takes the
 * seed. computeRange evaluates roll, inclination, normal and up at the fibre's first vertex and
 * scales roll and inclination by one per-fibre random strength. It then asks RollAndInclination
 * for a plan and applies it to the fibre's points, evaluating "weight" at each vertex.
 * endEvaluation releases the fibres.
 */
#include "nodes/hxKobuDirection.h"

#include <string>

#include <ImathRandom.h>

#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/direction/RollAndInclination.h"

hxKobuDirection::hxKobuDirection() = default;
hxKobuDirection::~hxKobuDirection() = default;

void hxKobuDirection::declareParameters() {
    m_weight = addFloatParameter("weight", 1.0f, "Weight").withRange(0.0f, 1.0f);
    m_random = addFloatParameter("random", 0.0f, "Random").withRange(0.0f, 1.0f);
    m_roll = addFloatParameter("roll", 0.0f, "Roll").withRange(-1.0f, 1.0f);
    m_inclination = addFloatParameter("inclination", 0.0f, "Inclination").withRange(-1.0f, 1.0f);
    // By default the normal is the expression "$N", evaluated per fibre at its root.
    m_normal = addVectorExpressionParameter("normal", "$N", "Normal");
    m_up = addVectorParameter("up", Imath::V3f(0.0f, 1.0f, 0.0f), "Up Vector");
}

bool hxKobuDirection::beginObject() {
    HX::GeoObject& fibres = *currentObject();
    std::string problem;
    if (!m_fibres.read(fibres, static_cast<std::size_t>(elementCount(fibres)), problem)) {
        reportError(problem);
        return false;
    }
    m_seed = standardSeed();
    return true;
}

void hxKobuDirection::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& weight = block.parameter(m_weight);
    const ParameterRecord& random = block.parameter(m_random);
    const ParameterRecord& roll = block.parameter(m_roll);
    const ParameterRecord& inclination = block.parameter(m_inclination);
    const ParameterRecord& normal = block.parameter(m_normal);
    const ParameterRecord& up = block.parameter(m_up);

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t key = m_fibres.key(fibre);
        const std::size_t count = m_fibres.spans().count(fibre);
        // A fibre with fewer than two vertices has nothing to turn and is skipped.
        if ((hasGroupFilter() && !inGroup(key)) || count < 2) {
            continue;
        }
        const std::size_t first = m_fibres.spans().first(fibre);
        block.setElement(i);
        // The context is set at the root, so the per-fibre values below are read there.
        block.setVertex(static_cast<int>(first));

        // Read in a fixed order, so that expressions drawing random numbers repeat.
        const auto randomShare = static_cast<float>(random.scalar());
        const auto rollValue = static_cast<float>(roll.scalar());
        const auto inclinationValue = static_cast<float>(inclination.scalar());
        const Imath::V3f upVector(up.vector());
        // Seeded only by the fibre key and the node seed, so the strength does not depend on which
        // worker runs the fibre.
        Imath::Rand32 stream = HX::elementRandom(key, m_seed);
        // Roll and inclination share one strength, so the randomness scales both together.
        const float strength = kobu::direction::RollAndInclination::strength(randomShare, stream);
        const auto plan = kobu::direction::RollAndInclination::plan(Imath::V3f(normal.vector()),
                                                                    upVector, rollValue * strength,
                                                                    inclinationValue * strength);
        // Without a plan the fibre keeps its points.
        if (!plan) {
            continue;
        }
        // The plan passes vertex indices relative to the root. The callback moves the context to
        // first + j, so "weight" is evaluated at each vertex.
        plan->apply(m_fibres.points() + first, count, [&](std::size_t j) {
            block.setVertex(static_cast<int>(first + j));
            return static_cast<float>(weight.scalar());
        });
    }
}

void hxKobuDirection::endEvaluation() {
    // Drops the bound fibres after the whole evaluation.
    m_fibres.clear();
}
