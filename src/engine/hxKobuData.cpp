/*
 * Implements the lookups and registrations of the data container. Groups, textures and instance
 * sources are keyed by name, imported sources are kept in insertion order, and export names are
 * kept in one map per object type. Each lookup answers a missing key or an out-of-range index with
 * an empty pointer or an empty string rather than failing. Registering under an existing name
 * replaces the earlier entry. derivedFrom builds a fresh container that shares the source's
 * imported sources, instance sources and strand system.
 */
#include "engine/hxKobuData.h"

// The order follows the unordered map's buckets, so it can change as objects are added.
std::vector<std::string> hxKobuData::Group::objectNames() const {
    std::vector<std::string> names;
    names.reserve(m_members.size());
    for (const auto& member : m_members) {
        names.push_back(member.first);
    }
    return names;
}

// Returns a copy, so a caller may change the set without touching the group.
hxKobuData::Group::IdSet hxKobuData::Group::ids(const std::string& objectName) const {
    const auto found = m_members.find(objectName);
    return found == m_members.end() ? IdSet() : found->second;
}

// The texture table gets at least 16 buckets up front, at most one entry per bucket on average, so
// the first textures are added without a rehash.
hxKobuData::hxKobuData() {
    m_textures.max_load_factor(1.0f);
    m_textures.rehash(16);
}

hxKobuData::~hxKobuData() {
    // Objects go first so that nothing they hold outlives the tables they refer to.
    clearObjects();
}

std::shared_ptr<hxKobuData::Group> hxKobuData::group(const std::string& name) const {
    const auto found = m_groups.find(name);
    return found == m_groups.end() ? nullptr : found->second;
}

void hxKobuData::addGroup(std::shared_ptr<Group> group) {
    // The name is read before the move because the pointer is empty afterwards; a group of the
    // same name is replaced.
    const std::string name = group->name();
    m_groups[name] = std::move(group);
}

std::shared_ptr<hxKobuTextureData> hxKobuData::texture(const std::string& name) const {
    const auto found = m_textures.find(name);
    return found == m_textures.end() ? nullptr : found->second;
}

void hxKobuData::setTexture(const std::string& name, std::shared_ptr<hxKobuTextureData> record) {
    m_textures[name] = std::move(record);
}

std::shared_ptr<hxKobuObject> hxKobuData::importedSourceObject(int index) const {
    // importedSourceCount converts the size to int so the check and the cast below work in the
    // same range; -1 and the count itself both give empty.
    if (index < 0 || index >= importedSourceCount()) {
        return nullptr;
    }
    return m_importedSources[static_cast<std::size_t>(index)];
}

void hxKobuData::addImportedSourceObject(std::shared_ptr<hxKobuObject> sceneObject) {
    m_importedSources.push_back(std::move(sceneObject));
}

const hxKobuData::ExportMap* hxKobuData::exportMap(int objectType) const {
    // Types outside 0 to kObjectTypeCount - 1 have no map; exportName and exportedAttributes rely
    // on this check, and setExportName repeats it.
    if (objectType < 0 || objectType >= HX::kObjectTypeCount) {
        return nullptr;
    }
    return &m_exportMaps[static_cast<std::size_t>(objectType)];
}

std::string hxKobuData::exportName(int objectType, const std::string& attributeName) const {
    const ExportMap* map = exportMap(objectType);
    if (!map) {
        return "";
    }
    const auto found = map->find(attributeName);
    // An unknown type and an attribute without an export name both give "", so a caller cannot
    // tell the two apart.
    return found == map->end() ? "" : found->second;
}

void hxKobuData::setExportName(int objectType, const std::string& attributeName,
                               const std::string& exportName) {
    // An out-of-range type is ignored without a message, and setting a name again overwrites it.
    if (objectType >= 0 && objectType < HX::kObjectTypeCount) {
        m_exportMaps[static_cast<std::size_t>(objectType)][attributeName] = exportName;
    }
}

std::vector<std::string> hxKobuData::exportedAttributes(int objectType) const {
    std::vector<std::string> names;
    if (const ExportMap* map = exportMap(objectType)) {
        for (const auto& entry : *map) {
            names.push_back(entry.first);
        }
    }
    return names;
}

HX::GeoObject::Ptr hxKobuData::instanceSource(const std::string& name) const {
    const auto found = m_instanceSources.find(name);
    return found == m_instanceSources.end() ? nullptr : found->second;
}

void hxKobuData::addInstanceSource(HX::GeoObject::Ptr object) {
    // Keyed by the object's own name, read before the move; a source of the same name replaces the
    // earlier one.
    const std::string name = object->name();
    m_instanceSources[name] = std::move(object);
}

// Only the pointers are duplicated, so the new container and the source share the same imported
// source objects, instance source objects and strand system, and a change made to one of those
// objects is seen through both.
hxKobuData::Ptr hxKobuData::derivedFrom(const hxKobuData& source, float graphTime) {
    auto derived = std::make_shared<hxKobuData>();
    derived->setTime(graphTime);
    derived->m_importedSources = source.m_importedSources;
    derived->m_instanceSources = source.m_instanceSources;
    derived->m_strandSystem = source.m_strandSystem;
    // This second setTime call wins, so the returned container carries the source's time.
    derived->setTime(source.time());
    return derived;
}
