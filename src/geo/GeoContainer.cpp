/*
 * Keeps objects in a vector whose positions are their objectId values, plus a name map pointing at
 * the same shared objects. addObject, removeObjects and clearObjects each update both. A cursor
 * filtered by object type walks the vector. setTime and copyTo pass the container's time on to
 * objects, and hash and memorySize visit objects in index order.
 */
#include "geo/GeoContainer.h"

#include <unordered_set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace HX {

GeoContainer::GeoContainer() {
    m_nameIndex.max_load_factor(1.0f);
    m_nameIndex.rehash(16);
}

GeoContainer::~GeoContainer() = default;

GeoObject::Ptr GeoContainer::addObject(GeoObject::Ptr object) {
    const auto existing = m_nameIndex.find(object->name());
    if (existing != m_nameIndex.end()) {
        // Removing the namesake first renumbers the remaining objects, so the new object's id,
        // computed after the push, is still its index.
        removeObjects({existing->second});
    }
    object->setTime(m_time);
    m_nameIndex[object->name()] = object;
    m_objects.push_back(object);
    object->setObjectId(static_cast<int>(m_objects.size()) - 1);
    return object;
}

GeoObject::Ptr GeoContainer::getObject(int index) const {
    if (index < 0 || index >= objectCount()) {
        return nullptr;
    }
    return m_objects[static_cast<std::size_t>(index)];
}

GeoObject::Ptr GeoContainer::getObject(const std::string& name) const {
    const auto found = m_nameIndex.find(name);
    return found == m_nameIndex.end() ? nullptr : found->second;
}

void GeoContainer::removeObjects(const std::vector<GeoObject::Ptr>& list) {
    std::unordered_set<std::string> names;
    for (const auto& object : list) {
        names.insert(object->name());
    }
    std::vector<GeoObject::Ptr> kept;
    kept.reserve(m_objects.size());
    for (auto& object : m_objects) {
        // Matching is by name, not pointer: an object in list that is not itself stored still
        // removes the stored object of the same name.
        if (names.count(object->name()) == 0) {
            // Ids come from the kept count, so survivors close up: removing index 1 of four turns
            // ids 0, 2, 3 into 0, 1, 2.
            object->setObjectId(static_cast<int>(kept.size()));
            kept.push_back(std::move(object));
        }
    }
    m_objects = std::move(kept);
    rebuildNameIndex();
}

void GeoContainer::rebuildNameIndex() {
    m_nameIndex.clear();
    for (const auto& object : m_objects) {
        m_nameIndex[object->name()] = object;
    }
}

void GeoContainer::clearObjects() {
    m_objects.clear();
    m_nameIndex.clear();
}

void GeoContainer::beginObjects(int type) {
    m_cursorType = type;
    m_cursor = 0;
    skipFilteredObjects();
}

void GeoContainer::nextObject() {
    ++m_cursor;
    skipFilteredObjects();
}

void GeoContainer::skipFilteredObjects() {
    if (m_cursorType == 0) {
        return;
    }
    while (m_cursor < m_objects.size() && m_objects[m_cursor]->type() != m_cursorType) {
        ++m_cursor;
    }
}

GeoObject::Ptr GeoContainer::currentObject() const {
    return atEnd() ? nullptr : m_objects[m_cursor];
}

void GeoContainer::setTime(float time) {
    for (const auto& object : m_objects) {
        object->setTime(time);
    }
    m_time = time;
}

GeoContainer::Ptr GeoContainer::copyTo(Ptr target) const {
    if (!target) {
        target = std::make_shared<GeoContainer>();
    }
    target->setTime(m_time);

    // Each task writes only its own slot of copies, so the parallel loop needs no lock; the copies
    // are added afterwards, serially and in source order, and a null duplicate is skipped.
    std::vector<GeoObject::Ptr> copies(m_objects.size());
    tbb::affinity_partitioner partitioner;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, m_objects.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                copies[i] = m_objects[i]->duplicate();
            }
        },
        partitioner);
    for (auto& copy : copies) {
        if (copy) {
            target->addObject(copy);
        }
    }

    // The properties reach the target as printed XML text, which is loaded after the target's
    // document is reset.
    const std::string properties = printXml(m_properties);
    target->m_properties.reset();
    target->m_properties.load_string(properties.c_str());
    return target;
}

void GeoContainer::hash(HashState& state) const {
    const std::string properties = printXml(m_properties);
    // The terminating zero byte is hashed too, separating the properties text from the first
    // object's data.
    state.step(properties.c_str(), properties.size() + 1);
    for (const auto& object : m_objects) {
        object->hash(state);
    }
}

std::uint64_t GeoContainer::memorySize() const {
    std::uint64_t bytes = 0;
    for (const auto& object : m_objects) {
        bytes += object->memorySize();
    }
    return bytes;
}

}  // namespace HX
