#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>
#include <tbb/partitioner.h>

#include "engine/hxKobuData.h"
#include "engine/hxKobuObject.h"
#include "geo/GeoContainer.h"

class hxKobuApplicationContext;
class hxKobuNode;
class hxKobuStrandSystem;

/// A groom: the scene objects of a fur file plus the XML description of its node graph (the
/// container's properties document). Creates nodes on demand through the factory it is
/// given, holds the graph properties and globals, and evaluates by pulling the root node's
/// result, then bakes the fibres' accumulated motion into their geometry.
///
/// Used from one thread; only `reportError` may be called from worker threads.
class hxKobuGraph : public HX::GeoContainer {
public:
    using Ptr = std::shared_ptr<hxKobuGraph>;
    /// Makes a node of a type name, or returns empty for a name it does not know.
    using NodeFactory = std::function<std::shared_ptr<hxKobuNode>(const std::string& typeName)>;

    /// The name of the object whose attributes are the graph variables of every expression.
    static constexpr const char* kVariablesObjectName = "kobu_variables_internal";
    /// Generated node names try the type name followed by 0 up to this count minus one.
    static constexpr int kGeneratedNameLimit = 2048;

    explicit hxKobuGraph(NodeFactory factory);
    ~hxKobuGraph() override;

    // ---- Nodes ------------------------------------------------------------------------------
    /// The node of that name, created (from `typeName`, or the element's "type" when empty)
    /// and initialised on first request; empty for an unknown type.
    std::shared_ptr<hxKobuNode> getNode(const std::string& name, const std::string& typeName = "");
    /// The name of the node element whose "id" parameter holds `id`, or "".
    std::string nodeNameForId(int id) const;
    /// The "type" of the node element of that name, or "".
    std::string typeOfNode(const std::string& name) const;
    /// The top-level element of that name, appended when missing.
    pugi::xml_node nodeElement(const std::string& name);
    /// A node id no element uses yet; each call hands out a new one.
    int nextNodeId();

    // ---- Properties (read) and globals (written) of the "kobu" element ---------------------
    std::string stringProperty(const std::string& name, const std::string& fallback) const;
    int intProperty(const std::string& name, int fallback) const;
    float floatProperty(const std::string& name, float fallback) const;
    bool boolProperty(const std::string& name, bool fallback) const;
    void setGlobal(const std::string& name, float value);
    void setGlobal(const std::string& name, int value);
    void setGlobal(const std::string& name, bool value);
    void setGlobal(const std::string& name, const std::string& value);
    void setGlobal(const std::string& name, const char* value) {
        setGlobal(name, std::string(value));
    }

    /// The graph variables object, created empty on first request.
    HX::GeoObject::Ptr variablesObject();

    // ---- Errors ---------------------------------------------------------------------------
    /// Logs `text` as an error and appends it to the error text. Thread-safe.
    void reportError(const std::string& text);
    bool hasErrors() const;
    std::string errorText() const;

    // ---- Context and scene ----------------------------------------------------------------
    std::shared_ptr<hxKobuApplicationContext> applicationContext() const { return m_context; }
    void setApplicationContext(std::shared_ptr<hxKobuApplicationContext> context);
    void clearScene();
    void addSceneObject(std::shared_ptr<hxKobuObject> object);
    std::shared_ptr<hxKobuObject> sceneObject(int index) const;
    std::shared_ptr<hxKobuObject> sceneObject(const std::string& name) const;
    int sceneObjectCount() const { return static_cast<int>(m_sceneObjects.size()); }
    void addStrandSystem(std::shared_ptr<hxKobuStrandSystem> system);
    const std::vector<std::shared_ptr<hxKobuStrandSystem>>& strandSystems() const {
        return m_strandSystems;
    }

    // ---- Evaluation -----------------------------------------------------------------------
    /// Evaluates the root node and bakes motion; never empty (an empty container without a
    /// root).
    hxKobuData::Ptr evaluate();
    bool isEvaluating() const { return m_evaluating; }
    float lastEvaluationTime() const { return m_lastEvaluationTime; }
    float slowestNodeTime() const { return m_slowestNodeTime; }
    /// Counts a pre-pass visit (the node total of the evaluation).
    void countNodeVisit() { ++m_evaluatedNodeCount; }
    /// Nodes finished so far in the running evaluation, and the total its pre-pass counted
    /// (0 before the pre-pass).
    int finishedNodeCount() const { return m_evaluatedNodeCount; }
    int countedNodeTotal() const { return m_nodeTotal; }
    /// The nodes created so far, ordered by name.
    std::vector<std::shared_ptr<hxKobuNode>> nodes() const;
    /// Counts a finished node and, when `report`, tells the context the share done.
    void nodeFinished(bool report);
    /// Raises the slowest node time of this evaluation to `seconds`.
    void nodeComputed(float seconds);
    /// The partitioner every node's parallel loop shares.
    tbb::affinity_partitioner& nodePartitioner() { return m_nodePartitioner; }

private:
    pugi::xml_node propertiesElement() const;
    /// The first top-level element named `name`, or an empty node.
    pugi::xml_node findElement(const std::string& name) const;
    /// Indexes the node elements by name and id for one evaluation, so that following a
    /// chain of n connections costs O(n), and reports ids that cannot be connected to.
    void indexElements();
    void indexId(pugi::xml_node element, pugi::xml_attribute value);
    /// The highest node id in the document (0 when there is none).
    int highestNodeId() const;
    /// The root node named by the properties, or empty after reporting why there is none.
    std::shared_ptr<hxKobuNode> rootNode();
    pugi::xml_attribute globalAttribute(const std::string& name);
    std::string generatedName(const std::string& typeName) const;
    void resetNodes();
    void bakeMotion(hxKobuData& result);

    NodeFactory m_factory;
    std::unordered_map<std::string, std::shared_ptr<hxKobuNode>> m_nodes;
    mutable std::mutex m_errorMutex;
    std::string m_errorText;
    int m_errorFlag = 0;
    int m_lastNodeId = 0;
    /// Ids handed out after the largest id was taken.
    std::set<int> m_handedOutIds;
    /// Valid while `m_indexed` (during an evaluation): element lookups by id and by name.
    std::unordered_map<int, pugi::xml_node> m_elementById;
    std::unordered_map<std::string, pugi::xml_node> m_elementByName;
    bool m_indexed = false;
    int m_highestIndexedId = 0;
    std::vector<std::shared_ptr<hxKobuObject>> m_sceneObjects;
    std::unordered_map<std::string, std::size_t> m_sceneObjectIndex;
    std::vector<std::shared_ptr<hxKobuStrandSystem>> m_strandSystems;
    std::shared_ptr<hxKobuApplicationContext> m_context;
    bool m_evaluating = false;
    float m_lastEvaluationTime = 0.0f;
    float m_slowestNodeTime = 0.0f;
    int m_evaluatedNodeCount = 0;
    int m_nodeTotal = 0;
    tbb::affinity_partitioner m_nodePartitioner;
    tbb::affinity_partitioner m_motionPartitioner;
};
