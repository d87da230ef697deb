/*
 * Builds node-type traits as values. Each chaining method copies `*this`, changes one field and
 * returns the copy, so a table row reads as one expression starting from `inputNode`,
 * `generatorNode` or `modifierNode`. `hxKobuObjectTypes` keeps a set of object type codes as the
 * bits of a 32-bit mask.
 */
#include "engine/hxKobuNodeTraits.h"

#include <utility>

hxKobuObjectTypes::hxKobuObjectTypes(std::initializer_list<HX::ObjectType> types) {
    for (const HX::ObjectType type : types) {
        // Each code sets its own bit, so code 3 sets the value 8 and repeated codes change
        // nothing.
        m_bits |= 1u << static_cast<unsigned>(type);
    }
}

hxKobuObjectTypes hxKobuObjectTypes::all() {
    hxKobuObjectTypes types;
    // Sets the lowest `kObjectTypeCount` bits; a count of 5 gives 0b11111, which is 31.
    types.m_bits = (1u << HX::kObjectTypeCount) - 1u;
    return types;
}

hxKobuNodeTraits hxKobuNodeTraits::inputs(int required, int ports) const {
    // The original stays unchanged, so a shared starting value can begin several chains.
    hxKobuNodeTraits traits = *this;
    traits.requiredInputs = required;
    traits.inputPorts = ports;
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::createsOutput() const {
    hxKobuNodeTraits traits = *this;
    traits.makesOutput = true;
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::buildsWholeOutput() const {
    hxKobuNodeTraits traits = *this;
    traits.buildsOutput = true;
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::accepts(hxKobuObjectTypes types) const {
    hxKobuNodeTraits traits = *this;
    traits.acceptedTypes = types;
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::unboundFor(hxKobuObjectTypes types) const {
    hxKobuNodeTraits traits = *this;
    traits.unboundTypes = types;
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::labels(std::vector<std::string> names) const {
    hxKobuNodeTraits traits = *this;
    traits.inputLabels = std::move(names);
    return traits;
}

hxKobuNodeTraits hxKobuNodeTraits::locals(std::vector<std::string> names) const {
    hxKobuNodeTraits traits = *this;
    traits.localVariables = std::move(names);
    return traits;
}

// Negative or too-large ports get an empty label; with the default list {"Input"}, port 0 reads
// "Input" and port 1 reads "".
std::string hxKobuNodeTraits::inputLabel(int port) const {
    return port >= 0 && static_cast<std::size_t>(port) < inputLabels.size()
               ? inputLabels[static_cast<std::size_t>(port)]
               : std::string();
}

namespace {

// Every other field keeps its default: no input ports, all types accepted and one "Input" label.
hxKobuNodeTraits ofCategory(hxKobuNodeCategory category) {
    hxKobuNodeTraits traits;
    traits.category = category;
    return traits;
}

}  // namespace

hxKobuNodeTraits inputNode() {
    return ofCategory(hxKobuNodeCategory::Input);
}
hxKobuNodeTraits generatorNode() {
    return ofCategory(hxKobuNodeCategory::Generator);
}
hxKobuNodeTraits modifierNode() {
    return ofCategory(hxKobuNodeCategory::Modifier);
}
