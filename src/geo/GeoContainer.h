#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "geo/GeoBase.h"
#include "geo/GeoObject.h"

namespace HX {

/// An ordered, name-indexed list of geometry objects with a current time and an XML
/// properties document (the graph description when the container is a graph).
///
/// Invariants: names are unique; objects[i] is indexed under its name and its "objectId" is i.
/// Always owned by a shared pointer; one thread changes or iterates a container at a time
/// (there is a single cursor).
class GeoContainer : public GeoBase, public std::enable_shared_from_this<GeoContainer> {
public:
    using Ptr = std::shared_ptr<GeoContainer>;

    GeoContainer();
    GeoContainer(const GeoContainer&) = delete;
    ~GeoContainer() override;

    /// Appends `object` at the end, after removing any object of the same name, sets its time
    /// to the container's and its "objectId" to its index; returns it.
    GeoObject::Ptr addObject(GeoObject::Ptr object);
    /// The object at `index`, or empty when the index is out of range.
    GeoObject::Ptr getObject(int index) const;
    /// The object of that name, or empty.
    GeoObject::Ptr getObject(const std::string& name) const;
    int objectCount() const { return static_cast<int>(m_objects.size()); }
    const std::vector<GeoObject::Ptr>& objects() const { return m_objects; }

    /// Removes the objects whose names are those of `list` and renumbers the others.
    void removeObjects(const std::vector<GeoObject::Ptr>& list);
    void clearObjects();

    /// The cursor: `beginObjects(type)` starts at the first object of that type (0 = any),
    /// `nextObject` moves to the next one of that type.
    void beginObjects(int type = 0);
    void nextObject();
    bool atEnd() const { return m_cursor >= m_objects.size(); }
    /// The object under the cursor, or empty at the end.
    GeoObject::Ptr currentObject() const;

    /// Sets every object's time in index order, then the container's.
    void setTime(float time);
    float time() const { return m_time; }

    pugi::xml_document& properties() { return m_properties; }
    const pugi::xml_document& properties() const { return m_properties; }

    /// Deep-copies the objects (in parallel) and the properties into `target`, a new container
    /// when empty. The target keeps its identifier.
    Ptr copyTo(Ptr target) const;

    /// Properties, then every object in index order.
    void hash(HashState& state) const override;
    /// Bytes of value data of all objects.
    virtual std::uint64_t memorySize() const;

private:
    void skipFilteredObjects();
    void rebuildNameIndex();

    pugi::xml_document m_properties;
    std::vector<GeoObject::Ptr> m_objects;
    std::size_t m_cursor = 0;
    std::unordered_map<std::string, GeoObject::Ptr> m_nameIndex;
    int m_cursorType = 0;
    float m_time = 0.0f;
};

}  // namespace HX
