/*
 * Bends the fibres of the first input towards a guide set taken from the second input.
 * validateInputs accepts the second input only when its strand system is a guide set with complete
 * profiles, and then builds one GuideFollower from them. beginObject links each fibre to its guide
 * influences, reads the fibre poses and finds the "length" values. computeRange then runs per
 * fibre on worker threads, each with its own scratch. The calls must come in that order, because
 * beginObject and computeRange dereference the guides and the follower that validateInputs stored;
 * endEvaluation releases everything.
 */
#include "nodes/hxKobuGuide.h"

#include <ImathRandom.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "nodes/common/FibreLengths.h"
#include "nodes/common/InfluenceList.h"
#include "nodes/common/VertexWeight.h"
#include "strands/hxKobuStrandSystem.h"

using kobu::guide::GuideFollower;
using kobu::guide::GuideSpread;

hxKobuGuide::hxKobuGuide() = default;
hxKobuGuide::~hxKobuGuide() = default;

void hxKobuGuide::declareParameters() {
    m_weight = addFloatParameter("weight", 1.0f, "Weight").withRange(0.0f, 1.0f);
    m_spread = addFloatParameter("spread", 0.0f, "Spread").withRange(0.0f, 1.0f);
}

// The members are assigned only on success; any other case reports the same error and returns
// false.
bool hxKobuGuide::validateInputs(bool) {
    const auto data = input(1);
    const auto system = data ? data->strandSystem() : nullptr;
    if (system && system->isGuideSet()) {
        auto profiles = std::make_unique<kobu::guide::GuideProfiles>(*system);
        if (profiles->isComplete()) {
            const auto graph = this->graph();
            // Without a graph, repeatEnds falls back to 0.
            const int repeatEnds = graph ? graph->intProperty("repeatEnds", 0) : 0;
            // The follower is built only after the guides and profiles are stored in members, so
            // it is given the objects those members keep alive.
            m_guides = system;
            m_profiles = std::move(profiles);
            m_follower = std::make_unique<GuideFollower>(*m_guides, *m_profiles, repeatEnds);
            return true;
        }
    }
    reportError("A Guide Set is required as a second input");
    return false;
}

bool hxKobuGuide::beginObject() {
    // The seed is fixed per object and later combined with each fibre id, so a fibre's random
    // spread does not depend on which thread handles it.
    m_seed = standardSeed();
    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string error;
    // On failure, build fills `error` with the message to report, and the object is not evaluated.
    if (!m_fibres.build(fibres, count, strandSystemState(), m_guides->strandCount(), error)) {
        reportError(error);
        return false;
    }
    m_poses = kobu::FibrePoses(fibres, count);
    // m_lengths points into this object's per-fibre lengths; computeRange overwrites one entry per
    // followed fibre.
    m_lengths = kobu::fibreLengths(fibres, m_fibres.layout());
    return true;
}

void hxKobuGuide::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& weight = block.parameter(m_weight);
    const ParameterRecord& spread = block.parameter(m_spread);
    // Each worker thread reuses its own scratch across fibres and ranges.
    Scratch& scratch = m_scratch.local();
    kobu::InfluenceList influences;

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t id = m_fibres.ids().key(fibre);
        const float total = m_fibres.totalWeight(fibre);
        // Fibres outside the group, or whose total guide weight is not positive, are skipped and
        // keep their length. The negated comparison also skips a NaN total.
        if ((hasGroupFilter() && !inGroup(id)) || !(total > 0.0f)) {
            continue;
        }
        const kobu::FibreLayout& layout = m_fibres.layout();
        const std::size_t n = layout.count(fibre);
        const auto root = static_cast<int>(layout.first(fibre));
        block.setElement(i);
        // The element and root vertex are set first, so the spread parameter is evaluated at the
        // fibre's root.
        block.setVertex(root);
        Imath::Rand32 random = HX::elementRandom(id, m_seed);

        GuideFollower::Fibre input;
        input.points = layout.points(fibre);
        input.count = n;
        input.pose = m_poses.frame(fibre);
        input.spread =
            GuideSpread::draw(random, static_cast<float>(spread.scalar()), input.pose.rotation());
        scratch.weights.resize(n);
        // The weight is evaluated per vertex from index 1. The block moves to each vertex only
        // when the weight varies, because a constant weight gives the same value everywhere.
        for (std::size_t j = 1; j < n; ++j) {
            if (!weight.isConstant()) {
                block.setVertex(root + static_cast<int>(j));
            }
            scratch.weights[j] = kobu::vertexWeight(weight.scalar());
        }
        input.weights = scratch.weights.data();
        influences.collect(m_fibres.slots(), fibre);
        input.influences = influences.data();
        input.influenceCount = influences.size();
        input.totalWeight = total;
        // follow returns the fibre's new length, which replaces the stored one.
        m_lengths[fibre] = m_follower->follow(input, scratch.follow);
    }
}

// The follower is released before the profiles and guides it was built from.
void hxKobuGuide::endEvaluation() {
    m_follower.reset();
    m_profiles.reset();
    m_guides.reset();
    m_fibres = kobu::InfluencedFibres();
    m_poses = kobu::FibrePoses();
    m_lengths = nullptr;
}
