/*
 * Blends fibres towards a target object in place. validateInputs needs both inputs and a finite
 * Blend Random, which it turns once into the evaluation's random share, and takes the seed.
 * beginObject takes the target's "P" from input 1's object at the same index, reads the writable
 * fibres and, if present, "length". computeRange runs FibreBlend over each fibre with one random
 * draw per fibre, reading `blend` at every vertex, then recomputes the length from the moved
 * points.
 */
#include "nodes/hxKobuBlend.h"

#include <cmath>
#include <string>

#include <ImathRandom.h>
#include <boost/format.hpp>

#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/blend/FibreBlend.h"
#include "nodes/common/FibreLength.h"
#include "nodes/common/RequiredValues.h"

using kobu::blend::FibreBlend;

hxKobuBlend::hxKobuBlend() = default;
hxKobuBlend::~hxKobuBlend() = default;

void hxKobuBlend::declareParameters() {
    m_blend = addFloatParameter("blend", 0.0f, "Blend").withRange(0.0f, 1.0f);
    m_blendRandom = addFloatParameter("blendRandom", 0.0f, "Blend Random").withRange(0.0f, 1.0f);
}

bool hxKobuBlend::validateInputs(bool) {
    if (!input(0) || !input(1)) {
        return false;
    }
    const float blendRandom = value(m_blendRandom);
    // NaN or infinity is reported with its value and stops the evaluation.
    if (!std::isfinite(blendRandom)) {
        reportError(
            boost::str(boost::format("Blend Random is %1%, not a finite number.") % blendRandom));
        return false;
    }
    m_randomShare = FibreBlend::randomShare(blendRandom);
    m_seed = standardSeed();
    // Any error already reported fails validation even when these checks passed.
    return !hasError();
}

bool hxKobuBlend::beginObject() {
    const auto target = input(1)->getObject(currentObjectIndex());
    m_target = target ? target->findAttribute<Imath::V3f>("P") : nullptr;
    // An object without a target, or a target without "P", is skipped.
    if (!m_target) {
        return false;
    }
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string problem;
    if (!m_fibres.read(fibres, count, problem)) {
        reportError(problem);
        return false;
    }
    // Fibres without a "length" have none to keep up to date.
    m_lengths = kobu::requiredValues<float>(fibres, "length", count, problem);
    return true;
}

void hxKobuBlend::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& blend = block.parameter(m_blend);
    const std::vector<Imath::V3f>& target = m_target->values();
    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t key = m_fibres.key(fibre);
        if (hasGroupFilter() && !inGroup(key)) {
            continue;
        }
        block.setElement(i);
        // Each fibre's draw depends only on its key and the seed, not on the range it falls in.
        Imath::Rand32 random = HX::elementRandom(key, m_seed);
        const std::size_t first = m_fibres.spans().first(fibre);
        const std::size_t count = m_fibres.spans().count(fibre);
        Imath::V3f* points = m_fibres.points();
        FibreBlend(m_randomShare, random.nextf())
            .apply(points, first, count, target, [&](std::size_t v) {
                // The vertex is set before each read, so a per-vertex `blend` expression varies
                // along the fibre.
                block.setVertex(static_cast<int>(v));
                return static_cast<float>(blend.scalar());
            });
        if (m_lengths) {
            // Recomputed after the move; fibres without "length" are not updated.
            m_lengths[fibre] = kobu::fibreLength(points + first, count);
        }
    }
}

void hxKobuBlend::endEvaluation() {
    m_fibres.clear();
    m_lengths = nullptr;
    m_target.reset();
}
