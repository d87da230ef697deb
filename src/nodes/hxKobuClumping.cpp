/*
 * Gathers fibres into clumps taken from the fibres of input 1. validateInputs builds the clump
 * sources from input 1's first object; beginObject dereferences them and so relies on that call
 * having returned true. beginObject then sets the object's flags, the follower, the vertex layout,
 * the required attributes, the ids and (in world space) the poses. computeRange reads each fibre's
 * shape and one random draw, finds the nearest clump from the rest root and length, optionally
 * conforms the fibre's length, computes weights per vertex, and lets the follower gather the
 * points and return the new length.
 */
#include "nodes/hxKobuClumping.h"

#include <ImathRandom.h>

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/ElementRandom.h"
#include "geo/ObjectType.h"
#include "nodes/common/VertexWeight.h"

using kobu::clumping::ClumpFollower;
using kobu::clumping::ClumpSources;

namespace {

// Values match the Space and Length Handling menu orders.
enum Space : int { Local = 0, World = 1 };
enum LengthHandling : int { DoNothing = 0, ConformIfLonger = 1 };

}  // namespace

hxKobuClumping::hxKobuClumping() = default;
hxKobuClumping::~hxKobuClumping() = default;

void hxKobuClumping::declareParameters() {
    m_weight = addFloatParameter("weight", 1.0f, "Weight").withRange(0.0f, 1.0f);
    m_weightRandom = addFloatParameter("weightRandom", 0.0f, "Weight Random").withRange(0.0f, 1.0f);
    m_attractionBase =
        addFloatParameter("attractionBase", 1.0f, "Base Attraction").withRange(0.0f, 1.0f);
    m_attractionTip =
        addFloatParameter("attractionTip", 1.0f, "Tip Attraction").withRange(0.0f, 1.0f);
    m_attractionBias =
        addFloatParameter("attractionBias", 0.0f, "Attraction Bias").withRange(-1.0f, 1.0f);
    m_minDistance = addFloatParameter("minDistance", 0.0f, "Min Distance").withRange(0.0f, 1.0f);
    m_maxDistance = addFloatParameter("maxDistance", 0.1f, "Max Distance").withRange(0.0f, 1.0f);
    m_twist = addFloatParameter("twist", 0.0f, "Twist").withRange(-1.0f, 1.0f);
    m_flyAway = addFloatParameter("flyAway", 0.0f, "Fly Away").withRange(0.0f, 1.0f);
    beginGroup("Geometry");
    m_space = addIntParameter("space", Local, "Space").withChoices({"Local", "World"});
    m_maintainLength = addBoolParameter("maintainLength", true, "Maintain Length");
    m_lengthHandling = addIntParameter("lengthHandling", DoNothing, "Length Handling")
                           .withChoices({"Do Nothing", "Conform If Longer"});
    m_obeyWeight = addBoolParameter("obeyWeight", false, "Obey Weight");
}

bool hxKobuClumping::validateInputs(bool) {
    m_sources.reset();
    const auto graph = this->graph();
    // Without a graph, "repeatEnds" defaults to 0.
    const int repeatEnds = graph ? graph->intProperty("repeatEnds", 0) : 0;
    const auto data = input(1);
    // Only the first object of input 1 is used, and only when it is fibres.
    const auto object = data ? data->getObject(0) : nullptr;
    if (object && object->type() == HX::Fibres) {
        m_sources = std::make_unique<ClumpSources>(*object, repeatEnds);
    }
    if (m_sources && m_sources->isUsable()) {
        return true;
    }
    // Clump sources that simply hold no fibres are no news; anything else is worth a word.
    if (!m_sources || m_sources->fibreCount() > 0) {
        reportInfo("No fibres found in second input, clumping will be ignored.");
    }
    // Reset so that unusable sources are never seen by beginObject.
    m_sources.reset();
    return false;
}

bool hxKobuClumping::beginObject() {
    m_seed = standardSeed();
    m_world = value(m_space) == World;
    m_conformIfLonger = value(m_lengthHandling) == ConformIfLonger;
    m_obeysWeight = value(m_obeyWeight);
    // A new follower for each object, built on the sources' curves with the object's Maintain
    // Length setting.
    m_follower = std::make_unique<ClumpFollower>(m_sources->curves(), value(m_maintainLength));

    HX::GeoObject& fibres = *currentObject();
    const auto count = static_cast<std::size_t>(elementCount(fibres));
    std::string error;
    if (!m_layout.build(fibres, count, error)) {
        reportError(error);
        return false;
    }
    if (!findFibreAttributes(fibres, count)) {
        return false;
    }
    m_ids = kobu::ElementIds(fibres, count);
    // Poses are built only for world space; in local space the empty poses are never passed on.
    m_poses = m_world ? kobu::FibrePoses(fibres, count) : kobu::FibrePoses();
    return true;
}

bool hxKobuClumping::findFibreAttributes(const HX::GeoObject& fibres, std::size_t count) {
    m_restRoots = fibres.findAttribute<Imath::V3f>("Pref");
    m_strandu = fibres.findAttribute<float>("strandu");
    const auto lengths = fibres.findAttribute<float>("length");
    const auto points = fibres.findAttribute<Imath::V3f>("P");
    const char* missing = nullptr;
    // The checks run in order and report only the first missing attribute: "Pref" and "length" per
    // fibre, and "strandu" one for one with "P".
    if (!m_restRoots || m_restRoots->values().size() != count) {
        missing = "\"Pref\" for every fibre";
    } else if (!lengths || lengths->values().size() != count) {
        missing = "\"length\" for every fibre";
    } else if (!m_strandu || !points || m_strandu->values().size() != points->values().size()) {
        missing = "\"strandu\" for every vertex";
    }
    if (missing) {
        reportError("Fibres " + fibres.name() + " have no " + missing + ", so they cannot be " +
                    "gathered into clumps.");
        return false;
    }
    // Lengths are written back in place after gathering.
    m_lengths = lengths->writableValues().data();
    return true;
}

void hxKobuClumping::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& weight = block.parameter(m_weight);
    const ParameterRecord& weightRandom = block.parameter(m_weightRandom);
    const ParameterRecord& twist = block.parameter(m_twist);
    const ParameterRecord& attractionBase = block.parameter(m_attractionBase);
    const ParameterRecord& attractionTip = block.parameter(m_attractionTip);
    const ParameterRecord& attractionBias = block.parameter(m_attractionBias);
    const ParameterRecord& flyAway = block.parameter(m_flyAway);
    const ParameterRecord& minDistance = block.parameter(m_minDistance);
    const ParameterRecord& maxDistance = block.parameter(m_maxDistance);
    // When neither weight nor weightRandom varies, the root's values serve every vertex and the
    // vertex is not moved.
    const bool perVertexWeights = !weight.isConstant() || !weightRandom.isConstant();
    const std::vector<Imath::V3f>& restRoots = m_restRoots->values();
    const float* strandu = m_strandu->values().data();
    // Scratch buffers are reused across the fibres of this range instead of being allocated per
    // fibre.
    Scratch& scratch = m_scratch.local();

    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::int32_t id = m_ids.key(fibre);
        if (hasGroupFilter() && !inGroup(id)) {
            continue;
        }
        const std::size_t n = m_layout.count(fibre);
        const auto root = static_cast<int>(m_layout.first(fibre));
        block.setElement(i);
        block.setVertex(root);
        // The draw depends only on the fibre's id and the seed, so thread ranges do not change the
        // result.
        Imath::Rand32 random = HX::elementRandom(id, m_seed);

        ClumpFollower::Fibre input;
        input.shape.twist = static_cast<float>(twist.scalar());
        input.shape.baseAttraction = static_cast<float>(attractionBase.scalar());
        input.shape.tipAttraction = static_cast<float>(attractionTip.scalar());
        input.shape.bias = static_cast<float>(attractionBias.scalar());
        input.shape.flyAway = static_cast<float>(flyAway.scalar());
        input.shape.minDistance = static_cast<float>(minDistance.scalar());
        input.shape.maxDistance = static_cast<float>(maxDistance.scalar());
        input.draw = random.nextf();
        // Found from the rest root and the current length; with no clump the fibre is skipped and
        // its length untouched.
        const auto clump = m_sources->nearest(restRoots[fibre], m_lengths[fibre]);
        if (!clump) {
            continue;
        }
        input.points = m_layout.points(fibre);
        input.count = n;
        input.clump = *clump;

        // The weight at the root, randomised by the fibre's draw: w = g − weightRandom·g·draw.
        const auto randomisedWeight = [&] {
            const float g = kobu::vertexWeight(weight.scalar());
            return g - static_cast<float>(weightRandom.scalar()) * g * input.draw;
        };
        // With Obey Weight, only fibres whose root weight is above 0 are conformed; the weight
        // here is read at the root vertex.
        if (m_conformIfLonger && (!m_obeysWeight || randomisedWeight() > 0.0f)) {
            m_follower->conformLength(input.points, n, input.clump, scratch.follow);
        }
        scratch.weights.resize(n);
        // Weights are computed from the second vertex on, each at its own vertex when weights can
        // vary.
        for (std::size_t j = 1; j < n; ++j) {
            if (perVertexWeights) {
                block.setVertex(root + static_cast<int>(j));
            }
            scratch.weights[j] = randomisedWeight();
        }
        input.weights = scratch.weights.data();
        input.strandu = strandu + root;
        // The frame is passed to the follower only in world space.
        const kobu::FibrePoseFrame pose = m_poses.frame(fibre);
        input.pose = m_world ? &pose : nullptr;
        // The follower returns the fibre's new length, which replaces the old one.
        m_lengths[fibre] = m_follower->gather(input, scratch.follow);
    }
}

void hxKobuClumping::endEvaluation() {
    // Drops the sources, the follower and the attribute handles so that none outlives the
    // evaluation.
    m_follower.reset();
    m_sources.reset();
    m_layout = kobu::FibreLayout();
    m_ids = kobu::ElementIds();
    m_poses = kobu::FibrePoses();
    m_restRoots.reset();
    m_strandu.reset();
    m_lengths = nullptr;
}
