#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/hxKobuObject.h"
#include "engine/hxKobuTextureData.h"
#include "geo/GeoContainer.h"
#include "geo/ObjectType.h"

class hxKobuStrandSystem;

/// The container that travels along the graph's connections: geometry objects plus what
/// nodes hand on downstream (groups, textures, the strand system, the imported source
/// meshes, attribute export names and instance sources).
///
/// Everything it holds is shared, never copied. Its tables are written on the evaluating
/// thread only and read by the workers.
class hxKobuData : public HX::GeoContainer {
public:
    using Ptr = std::shared_ptr<hxKobuData>;

    /// Element ids of a named group, per object name.
    class Group {
    public:
        using IdSet = std::set<std::int32_t>;

        explicit Group(std::string name) : m_name(std::move(name)) {}

        const std::string& name() const { return m_name; }
        /// Gives the object an (empty) id set when it has none.
        void addObject(const std::string& objectName) { m_members[objectName]; }
        void add(const std::string& objectName, std::int32_t id) {
            m_members[objectName].insert(id);
        }
        std::vector<std::string> objectNames() const;
        bool hasObject(const std::string& objectName) const {
            return m_members.count(objectName) != 0;
        }
        /// A copy of the object's ids; empty when the object is not in the group.
        IdSet ids(const std::string& objectName) const;

    private:
        std::string m_name;
        std::unordered_map<std::string, IdSet> m_members;
    };

    hxKobuData();
    ~hxKobuData() override;

    std::shared_ptr<Group> group(const std::string& name) const;
    void addGroup(std::shared_ptr<Group> group);
    /// The names of the groups, in no particular order.
    std::vector<std::string> groupNames() const;

    std::shared_ptr<hxKobuTextureData> texture(const std::string& name) const;
    void setTexture(const std::string& name, std::shared_ptr<hxKobuTextureData> record);

    std::shared_ptr<hxKobuStrandSystem> strandSystem() const { return m_strandSystem; }
    void setStrandSystem(std::shared_ptr<hxKobuStrandSystem> system) {
        m_strandSystem = std::move(system);
    }

    /// The i-th imported source mesh, or empty.
    std::shared_ptr<hxKobuObject> importedSourceObject(int index) const;
    int importedSourceCount() const { return static_cast<int>(m_importedSources.size()); }
    void addImportedSourceObject(std::shared_ptr<hxKobuObject> sceneObject);

    /// The export name of an attribute of objects of `objectType`, or "".
    std::string exportName(int objectType, const std::string& attributeName) const;
    void setExportName(int objectType, const std::string& attributeName,
                       const std::string& exportName);
    std::vector<std::string> exportedAttributes(int objectType) const;

    HX::GeoObject::Ptr instanceSource(const std::string& name) const;
    void addInstanceSource(HX::GeoObject::Ptr object);
    /// The instance sources, in no particular order.
    std::vector<HX::GeoObject::Ptr> instanceSources() const;

    /// The container a node that creates its output starts from: the imported sources,
    /// instance sources, strand system and time of `source`, at first set to `graphTime`;
    /// none of its objects, groups, textures or export names.
    static Ptr derivedFrom(const hxKobuData& source, float graphTime);

private:
    using ExportMap = std::unordered_map<std::string, std::string>;
    const ExportMap* exportMap(int objectType) const;

    std::unordered_map<std::string, std::shared_ptr<Group>> m_groups;
    std::unordered_map<std::string, std::shared_ptr<hxKobuTextureData>> m_textures;
    std::shared_ptr<hxKobuStrandSystem> m_strandSystem;
    std::vector<std::shared_ptr<hxKobuObject>> m_importedSources;
    std::array<ExportMap, HX::kObjectTypeCount> m_exportMaps;
    std::unordered_map<std::string, HX::GeoObject::Ptr> m_instanceSources;
};
