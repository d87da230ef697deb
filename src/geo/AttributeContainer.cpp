/*
 * Implements the name-keyed attribute store that geometry objects build on: lookup, replacement,
 * removal, time propagation, name listing, hashing and deep copy. Sampled attributes follow the
 * container's time through setTime, while static ones keep their own. hash sorts entries by name
 * so that the result does not depend on insertion order. copyAttributesTo rebuilds each attribute
 * through its typed copy constructor, chosen by its element type code.
 */
#include "geo/AttributeContainer.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace HX {

AttributeContainer::AttributeContainer() {
    // The map starts with 16 buckets and rehashes once it averages more than one entry per bucket.
    m_attributes.max_load_factor(1.0f);
    m_attributes.rehash(16);
}

AttributeContainer::~AttributeContainer() = default;

std::uint64_t AttributeContainer::memorySize() const {
    std::uint64_t bytes = 0;
    for (const auto& entry : m_attributes) {
        bytes += entry.second->memorySize();
    }
    return bytes;
}

std::shared_ptr<AttributeBase> AttributeContainer::addAttribute(
    const std::string& name, std::shared_ptr<AttributeBase> attribute) {
    // A same-named attribute is replaced, and the pointer passed in is returned unchanged.
    m_attributes[name] = attribute;
    return attribute;
}

std::shared_ptr<AttributeBase> AttributeContainer::getAttribute(const std::string& name) const {
    const auto found = m_attributes.find(name);
    return found == m_attributes.end() ? nullptr : found->second;
}

bool AttributeContainer::hasAttribute(const std::string& name) const {
    return m_attributes.count(name) != 0;
}

void AttributeContainer::removeAttribute(const std::string& name) {
    // Erasing a name that is not present does nothing.
    m_attributes.erase(name);
}

void AttributeContainer::clearAttributes() {
    m_attributes.clear();
}

void AttributeContainer::setTime(float time) {
    m_time = time;
    for (auto& entry : m_attributes) {
        // Only temporal type Sampled is moved; every other code behaves as static.
        if (entry.second->temporalType() == Sampled) {
            entry.second->setCurrentTime(time);
        }
    }
}

void AttributeContainer::attributeNames(std::set<std::string>& names) const {
    for (const auto& entry : m_attributes) {
        // Names are added to the caller's set, so entries already in it remain and duplicates
        // merge.
        if (!entry.second->isInternal()) {
            names.insert(entry.first);
        }
    }
}

void AttributeContainer::hash(HashState& state) const {
    // By name: the map's own order depends on its insertion history, and equal content must
    // give an equal hash.
    std::vector<const AttributeMap::value_type*> entries;
    entries.reserve(m_attributes.size());
    for (const auto& entry : m_attributes) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) {
        // Each attribute contributes its sample times and value bytes; the name only fixes the
        // position.
        entry->second->hash(state);
    }
}

std::shared_ptr<AttributeContainer> AttributeContainer::copyAttributesTo(
    std::shared_ptr<AttributeContainer> target) const {
    if (!target) {
        target = std::make_shared<AttributeContainer>();
    }
    // This moves the target's existing sampled attributes; the copies bring their own current
    // time, flags and samples through the copy constructor.
    target->setTime(m_time);
    for (const auto& entry : m_attributes) {
        const AttributeBase& source = *entry.second;
        const bool known = dispatchAttributeType(source.type(), [&](auto tag) {
            using Typed = Attribute<typename decltype(tag)::type>;
            target->addAttribute(entry.first,
                                 std::make_shared<Typed>(static_cast<const Typed&>(source)));
        });
        // The attribute is skipped after logging, so a same-named attribute already in the target
        // stays in place.
        if (!known) {
            std::cerr << "Error in Attribute Deep Copy: attribute \"" << entry.first
                      << "\" has the unknown element type " << source.type()
                      << " and was not copied. Please report this to support." << std::endl;
        }
    }
    return target;
}

}  // namespace HX
