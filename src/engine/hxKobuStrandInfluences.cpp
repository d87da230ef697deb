/*
 * Computes, stores on a geometry object and removes the guide-influence attributes of a strand
 * system: kSlots indices and kSlots weights per element, plus one total weight per element.
 * computeStrandInfluences first looks for all three attributes with the expected lengths and
 * returns them unchanged when found. Otherwise it clears them, evaluates into local vectors and
 * only on success creates static attributes and swaps the results in. bindStrandSystem and
 * prepareStrandSystem only forward to the system.
 */
#include "engine/hxKobuStrandInfluences.h"

#include <array>

#include "geo/GeoTriMeshFn.h"
#include "strands/StrandSystemWeightEvaluationThreadBlock.h"
#include "strands/hxKobuStrandSystem.h"

namespace {

constexpr std::size_t kSlots = hxKobuStrandSystem::kInfluenceSlots;

template <typename T>
std::shared_ptr<HX::Attribute<T>> influenceAttribute(HX::GeoObject& object, const std::string& name,
                                                     std::size_t length) {
    // findAttribute yields empty for an attribute of another element type, so a wrong type counts
    // as missing, just like a wrong length.
    const auto attribute = object.findAttribute<T>(name);
    return attribute && attribute->values().size() == length ? attribute : nullptr;
}

/// The names of the indices, weights and total-weight attributes of `system`'s influences.
std::array<std::string, 3> influenceNames(const hxKobuStrandSystem& system) {
    // These three names are the only link between removal, reuse and creation, so all three
    // functions must build them the same way.
    return {system.name() + "_indicies", system.name() + "_weights",
            system.name() + "_totalWeight"};
}

}  // namespace

void bindStrandSystem(hxKobuStrandSystem& system, const hxKobuObject& source) {
    system.setSurface(source.surface, false);
}

void prepareStrandSystem(hxKobuStrandSystem& system) {
    system.prepare();
}

void removeStrandInfluences(const hxKobuStrandSystem& system, HX::GeoObject& object) {
    for (const std::string& name : influenceNames(system)) {
        object.removeAttribute(name);
    }
}

hxKobuNode::StrandSystemState computeStrandInfluences(hxKobuStrandSystem& system,
                                                      HX::GeoObject& object, int elementCount,
                                                      int seed, std::string& failure) {
    hxKobuNode::StrandSystemState state;
    // Objects of other types, objects missing "Pref" or "Nref", and a negative count all return an
    // empty state and leave `failure` untouched.
    const bool takesInfluences = object.type() == HX::Fibres || object.type() == HX::Particles;
    const auto restPositions = object.findAttribute<Imath::V3f>("Pref");
    const auto restNormals = object.findAttribute<Imath::V3f>("Nref");
    if (!takesInfluences || !restPositions || !restNormals || elementCount < 0) {
        return state;
    }
    const auto n = static_cast<std::size_t>(elementCount);
    const auto [indicesName, weightsName, totalName] = influenceNames(system);

    // Indices and weights need kSlots entries per element, and the total needs one per element.
    // With 10 elements, that is 10 * kSlots values and 10 values.
    state.indices = influenceAttribute<std::int32_t>(object, indicesName, kSlots * n);
    state.weights = influenceAttribute<float>(object, weightsName, kSlots * n);
    state.totalWeight = influenceAttribute<float>(object, totalName, n);
    // All three must match; if even one is missing or has the wrong length, all three are
    // recomputed.
    if (state.indices && state.weights && state.totalWeight) {
        return state;  // computed by an earlier node for the same elements
    }
    // Stale or partial attributes are dropped first, so none of them survive when evaluation
    // fails.
    removeStrandInfluences(system, object);
    // Computed aside and stored only when complete: attributes of the right length are
    // reused by later nodes as they are, so they must never hold what was not computed.
    std::vector<std::int32_t> indices(kSlots * n);
    std::vector<float> weights(kSlots * n);
    std::vector<float> totalWeights(n);
    if (!StrandSystemWeightEvaluationThreadBlock::evaluate(system, restPositions->values(),
                                                           restNormals->values(), seed, indices,
                                                           weights, totalWeights)) {
        failure = "Influences of " + system.name() + " on " + object.name() + " need a rest " +
                  "position and normal (\"Pref\", \"Nref\") per element, for " + std::to_string(n) +
                  " elements; they are not computed.";
        // A fresh state is returned because `state` may still point at the partial matches found
        // above.
        return hxKobuNode::StrandSystemState();
    }
    // A count of 0 leaves each sample empty, and the swaps then move in the computed vectors
    // without copying them. Static attributes read key 0 whatever the current time.
    state.indices = object.createAttribute<std::int32_t>(indicesName, 0, HX::Static);
    state.weights = object.createAttribute<float>(weightsName, 0, HX::Static);
    state.totalWeight = object.createAttribute<float>(totalName, 0, HX::Static);
    state.indices->writableValues().swap(indices);
    state.weights->writableValues().swap(weights);
    state.totalWeight->writableValues().swap(totalWeights);
    return state;
}
