/*
 * Combs fibres in place towards a groom. validateInputs takes the strand system of input 1,
 * requires it to be a groom, and builds a CombFollower on it with the graph's "repeatEnds".
 * beginObject seeds the node and resolves each fibre's influences and weights against that groom;
 * it reads the groom's strand count, so it relies on a successful validateInputs. computeRange
 * gives each fibre a strength and a spread angle, both from one per-fibre random draw, and passes
 * it to the follower, with each worker reusing its own scratch.
 */
#include "nodes/hxKobuComb.h"

#include <ImathRandom.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/common/InfluenceList.h"
#include "strands/hxKobuStrandSystem.h"

using kobu::comb::CombFollower;

hxKobuComb::hxKobuComb() = default;
hxKobuComb::~hxKobuComb() = default;

void hxKobuComb::declareParameters() {
    m_weight = addFloatParameter("weight", 1.0f, "Weight").withRange(0.0f, 1.0f);
    m_weightRandom = addFloatParameter("weightRandom", 0.0f, "Weight Random").withRange(0.0f, 1.0f);
    m_spread = addFloatParameter("spread", 0.0f, "Spread").withRange(0.0f, 1.0f);
}

bool hxKobuComb::validateInputs(bool) {
    // Cleared first, so a failed validation keeps no follower or groom from an earlier input.
    m_follower.reset();
    m_groom.reset();
    const auto data = input(1);
    const auto system = data ? data->strandSystem() : nullptr;
    // A missing input or one without a strand system fails silently; only a wrong system type is
    // reported.
    if (!system) {
        return false;
    }
    if (system->systemType() != hxKobuStrandSystem::Groom) {
        reportError("A Groom is required as a second input");
        return false;
    }
    const auto graph = this->graph();
    m_groom = system;
    m_follower =
        std::make_unique<CombFollower>(*m_groom, graph ? graph->intProperty("repeatEnds", 0) : 0);
    return true;
}

bool hxKobuComb::beginObject() {
    m_seed = standardSeed();
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string error;
    if (!m_fibres.build(fibres, count, strandSystemState(), m_groom->strandCount(), error)) {
        reportError(error);
        return false;
    }
    m_restNormalAttribute = fibres.findAttribute<Imath::V3f>("Nref");
    // Without rest normals a fibre has no influences either: nothing is combed.
    const bool combs = m_restNormalAttribute && m_restNormalAttribute->values().size() >= count;
    m_restNormals = combs ? &m_restNormalAttribute->values() : nullptr;
    return combs;
}

void hxKobuComb::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& weight = block.parameter(m_weight);
    const ParameterRecord& weightRandom = block.parameter(m_weightRandom);
    const ParameterRecord& spread = block.parameter(m_spread);
    CombFollower::Scratch& scratch = m_scratch.local();
    kobu::InfluenceList influences;

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t id = m_fibres.ids().key(fibre);
        const float total = m_fibres.totalWeight(fibre);
        // Fibres outside the group are left untouched. So are fibres whose total influence weight
        // is not positive, and `!(total > 0)` also catches NaN.
        if ((hasGroupFilter() && !inGroup(id)) || !(total > 0.0f)) {
            continue;
        }
        const kobu::FibreLayout& layout = m_fibres.layout();
        block.setElement(i);
        // Parameters are evaluated at the fibre's first vertex.
        block.setVertex(static_cast<int>(layout.first(fibre)));
        Imath::Rand32 random = HX::elementRandom(id, m_seed);
        const auto randomShare = static_cast<float>(weightRandom.scalar());
        const auto w = static_cast<float>(weight.scalar());
        // The same draw feeds the weight randomness and the spread angle, so both vary together
        // per fibre.
        const float draw = random.nextf();
        const auto spreadAmount = static_cast<float>(spread.scalar());

        CombFollower::Fibre input;
        input.points = layout.points(fibre);
        input.count = layout.count(fibre);
        input.restNormal = (*m_restNormals)[fibre];
        // The strength ranges from w·(1 − randomShare)·total to w·total; for example, w = 1,
        // randomShare = 0.5, draw = 0.4 and total = 0.8 give (1 − 0.2)·0.8 = 0.64.
        input.strength = (w - w * randomShare * draw) * total;
        input.spreadAngle = CombFollower::spreadAngle(draw, spreadAmount);
        // One list serves every fibre of the range; its data pointer and size are read after
        // collecting this fibre.
        influences.collect(m_fibres.slots(), fibre);
        input.influences = influences.data();
        input.influenceCount = influences.size();
        m_follower->comb(input, scratch);
    }
}
