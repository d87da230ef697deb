#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "geo/Attribute.h"
#include "geo/AttributeBase.h"
#include "geo/HashState.h"

namespace HX {

/// A named set of attributes with a current time; the base of every geometry object.
///
/// Always owned by a shared pointer. Lookups by name return an empty pointer when nothing
/// matches. Changes are for one thread at a time; reading attribute values is thread-safe.
class AttributeContainer : public std::enable_shared_from_this<AttributeContainer> {
public:
    using AttributeMap = std::unordered_map<std::string, std::shared_ptr<AttributeBase>>;

    AttributeContainer();
    AttributeContainer(const AttributeContainer&) = delete;
    AttributeContainer& operator=(const AttributeContainer&) = delete;
    virtual ~AttributeContainer();

    /// Bytes of value data of all attributes.
    virtual std::uint64_t memorySize() const;

    /// Stores `attribute` under `name`, replacing any attribute of that name; returns it.
    std::shared_ptr<AttributeBase> addAttribute(const std::string& name,
                                                std::shared_ptr<AttributeBase> attribute);
    std::shared_ptr<AttributeBase> getAttribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const;
    void removeAttribute(const std::string& name);
    void clearAttributes();

    /// The attribute of that name when it has element type T, else empty.
    template <typename T>
    std::shared_ptr<Attribute<T>> findAttribute(const std::string& name) const {
        return std::dynamic_pointer_cast<Attribute<T>>(getAttribute(name));
    }

    /// Makes `name` an attribute of element type T whose sample at the current key holds
    /// `count` default elements. An existing sampled attribute of type T is reused and keeps
    /// its other samples; anything else under that name is replaced.
    template <typename T>
    std::shared_ptr<Attribute<T>> createAttribute(const std::string& name, std::size_t count,
                                                  int temporalType);

    /// Stores `time` and moves every sampled attribute to it; static attributes keep theirs.
    void setTime(float time);
    float time() const { return m_time; }

    /// Inserts the name of every attribute not marked internal.
    void attributeNames(std::set<std::string>& names) const;
    /// Every attribute, in the map's (unspecified) order.
    const AttributeMap& attributes() const { return m_attributes; }

    /// Feeds every attribute's content into `state`, in name order.
    void hash(HashState& state) const;

    /// Deep-copies every attribute into `target` (a new container when empty) after setting
    /// its time to this container's; same-named attributes of the target are replaced.
    std::shared_ptr<AttributeContainer> copyAttributesTo(
        std::shared_ptr<AttributeContainer> target) const;

private:
    AttributeMap m_attributes;
    float m_time = 0.0f;
};

template <typename T>
std::shared_ptr<Attribute<T>> AttributeContainer::createAttribute(const std::string& name,
                                                                  std::size_t count,
                                                                  int temporalType) {
    std::shared_ptr<Attribute<T>> attribute = findAttribute<T>(name);
    if (!attribute || temporalType != Sampled) {
        attribute = std::make_shared<Attribute<T>>(temporalType);
        addAttribute(name, attribute);
    }
    if (temporalType == Sampled) {
        attribute->setCurrentTime(m_time);
    }
    attribute->resetSample(count);
    return attribute;
}

}  // namespace HX
