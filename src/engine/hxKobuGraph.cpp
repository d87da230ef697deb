/*
 * Holds a graph's node descriptions as elements of a pugixml properties tree and turns them into
 * nodes on demand through the factory it was given. A special "kobu" element carries graph-wide
 * properties, and the context's globals are written into that same element, so both are read back
 * through the same property getters. evaluate indexes the elements by name and id for the length
 * of one evaluation, resets the nodes, and lets the root node first build its evaluation context
 * and then evaluate. It then bakes the pose motion of fibre and particle objects in parallel.
 * Errors from any thread collect under a mutex and are cleared at the start of each evaluation.
 */
#include "engine/hxKobuGraph.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <limits>

#include <ImathMatrix.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuNode.h"
#include "geo/Log.h"

namespace {

// Name of the element holding graph properties and globals; it is never taken for a node when ids
// are mapped to names.
constexpr const char* kPropertiesElement = "kobu";

/// Bakes each fibre's (or particle's) pose rotation and offset into its geometry, resets
/// them, and fills the derived per-fibre attributes "root" and "uvw".
class MotionThreadBlock {
public:
    // Each attribute is looked up once and held as a pointer into the object's value arrays, so
    // the object must outlive the block; a missing attribute leaves its pointer null and disables
    // the steps that need it.
    explicit MotionThreadBlock(HX::GeoObject& object) : m_object(object) {
        m_points = writable<Imath::V3f>("P");
        m_normals = writable<Imath::V3f>("N");
        m_reference = find<Imath::V3f>("Pref");
        m_offsets = writable<Imath::V3f>("motion_offset");
        m_rotations = writable<float>("motion_rotation");
        m_rootIds = find<std::int32_t>("rootID");
        m_counts = find<std::int32_t>("numVertices");
        m_roots = writable<Imath::V3f>("root");
        m_uvw = writable<Imath::V3f>("uvw");
        m_s = find<float>("s");
        m_t = find<float>("t");
    }

    // Baking needs offsets, rotations, points, root ids, vertex counts and rest positions
    // together; "uvw" is filled on its own from s and t with z 0, so s 0.25 and t 0.5 give (0.25,
    // 0.5, 0).
    void bakeFibres(std::size_t begin, std::size_t end) const {
        if (m_offsets && m_rotations && m_points && m_rootIds && m_counts && m_reference) {
            for (std::size_t i = begin; i < end; ++i) {
                bakeFibre(i);
            }
            if (m_roots) {
                // Roots are read after the whole range is baked, so "root" holds the moved root
                // point; a root id past the end of the points, including a negative one made huge
                // by the cast, leaves the entry unchanged.
                for (std::size_t i = begin; i < end && i < m_roots->size(); ++i) {
                    const auto root = static_cast<std::size_t>((*m_rootIds)[i]);
                    if (root < m_points->size()) {
                        (*m_roots)[i] = (*m_points)[root];
                    }
                }
            }
        }
        if (m_uvw && m_s && m_t) {
            for (std::size_t i = begin; i < end && i < m_uvw->size(); ++i) {
                if (i < m_s->size() && i < m_t->size()) {
                    (*m_uvw)[i] = Imath::V3f((*m_s)[i], (*m_t)[i], 0.0f);
                }
            }
        }
    }

    // Particles have one point, normal, offset and rotation per index, and their rest position is
    // the pivot; no root ids or vertex counts are involved.
    void bakeParticles(std::size_t begin, std::size_t end) const {
        if (!(m_offsets && m_rotations && m_points && m_reference)) {
            return;
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (!hasMotion(i) || i >= m_points->size() || i >= m_reference->size()) {
                continue;
            }
            const Imath::M33f rotation = rotationOf(i);
            const Imath::V3f& pivot = (*m_reference)[i];
            (*m_points)[i] = (((*m_points)[i] - pivot) * rotation) + pivot + (*m_offsets)[i];
            rotateNormal(i, rotation);
            resetMotion(i);
        }
    }

private:
    template <typename T>
    std::vector<T>* writable(const char* name) {
        const auto attribute = m_object.findAttribute<T>(name);
        return attribute ? &attribute->writableValues() : nullptr;
    }
    template <typename T>
    const std::vector<T>* find(const char* name) const {
        const auto attribute = m_object.findAttribute<T>(name);
        return attribute ? &attribute->values() : nullptr;
    }

    // An element needs its own offset and all nine rotation floats: index 2 needs at least 3
    // offsets and 27 rotation values, since 9 × 2 + 8 = 26 must be a valid index.
    bool hasMotion(std::size_t i) const {
        return i < m_offsets->size() && 9 * i + 8 < m_rotations->size();
    }

    Imath::M33f rotationOf(std::size_t i) const {
        // The nine floats of element i are passed in order, so m[0] to m[2] form the first row of
        // the matrix.
        const float* m = &(*m_rotations)[9 * i];
        return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }

    void rotateNormal(std::size_t i, const Imath::M33f& rotation) const {
        if (m_normals && i < m_normals->size()) {
            (*m_normals)[i] = (*m_normals)[i] * rotation;
        }
    }

    // Zero offset and identity rotation make a second bake of the same object leave every point
    // where it is.
    void resetMotion(std::size_t i) const {
        (*m_offsets)[i] = Imath::V3f(0.0f);
        float* m = &(*m_rotations)[9 * i];
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, m);
    }

    void bakeFibre(std::size_t i) const {
        if (!hasMotion(i) || i >= m_rootIds->size() || i >= m_counts->size() ||
            i >= m_reference->size()) {
            return;
        }
        const auto root = static_cast<std::size_t>((*m_rootIds)[i]);
        // A negative vertex count is taken as 0, while a negative root id or a range past the
        // points skips the fibre: root 10 with 4 vertices covers points 10 to 13 and needs at
        // least 14 points.
        const auto count = static_cast<std::size_t>(std::max((*m_counts)[i], 0));
        if ((*m_rootIds)[i] < 0 || root + count > m_points->size()) {
            return;
        }
        const Imath::M33f rotation = rotationOf(i);
        const Imath::V3f& pivot = (*m_reference)[i];
        const Imath::V3f& offset = (*m_offsets)[i];
        // The root moves last, as the other vertices are placed relative to the same pivot.
        for (std::size_t v = root + 1; v < root + count; ++v) {
            (*m_points)[v] = (((*m_points)[v] - pivot) * rotation) + pivot + offset;
        }
        // A fibre with no vertices moves no point but still has its normal rotated and its motion
        // reset below.
        if (count > 0) {
            (*m_points)[root] = (((*m_points)[root] - pivot) * rotation) + pivot + offset;
        }
        // The normal is indexed by fibre rather than by vertex, so each fibre rotates the one
        // normal at its own index.
        rotateNormal(i, rotation);
        resetMotion(i);
    }

    HX::GeoObject& m_object;
    std::vector<Imath::V3f>* m_points = nullptr;
    std::vector<Imath::V3f>* m_normals = nullptr;
    const std::vector<Imath::V3f>* m_reference = nullptr;
    std::vector<Imath::V3f>* m_offsets = nullptr;
    std::vector<float>* m_rotations = nullptr;
    const std::vector<std::int32_t>* m_rootIds = nullptr;
    const std::vector<std::int32_t>* m_counts = nullptr;
    std::vector<Imath::V3f>* m_roots = nullptr;
    std::vector<Imath::V3f>* m_uvw = nullptr;
    const std::vector<float>* m_s = nullptr;
    const std::vector<float>* m_t = nullptr;
};

}  // namespace

// The factory may be empty; getNode then makes no node and reports each one as having a type that
// makes no node.
hxKobuGraph::hxKobuGraph(NodeFactory factory) : m_factory(std::move(factory)) {}

hxKobuGraph::~hxKobuGraph() = default;

// ---- Nodes ----------------------------------------------------------------------------------

std::shared_ptr<hxKobuNode> hxKobuGraph::getNode(const std::string& name,
                                                 const std::string& typeName) {
    // A node made once is returned again by name, so both passes of an evaluation work on the same
    // instance.
    const auto found = m_nodes.find(name);
    if (found != m_nodes.end()) {
        return found->second;
    }
    // Without a given type, the type is read from the element of that name; an empty name gives an
    // empty type.
    const std::string type = typeName.empty() ? typeOfNode(name) : typeName;
    std::shared_ptr<hxKobuNode> node = m_factory ? m_factory(type) : nullptr;
    if (!node) {
        // Left unsaid, the groom silently loses this node and everything it feeds. Both
        // passes of an evaluation ask for it, so say it once.
        const std::string text =
            "Node \"" + name + "\" has the type \"" + type +
            "\", which makes no node in this build; it and what it feeds are left out.";
        // The exact message is searched for in the collected text, which evaluate clears, so each
        // failing node is reported at most once per evaluation.
        if (errorText().find(text) == std::string::npos) {
            reportError(text);
        }
        return nullptr;
    }
    // An empty name is replaced by the type and the first unused number, such as "Clump0" and then
    // "Clump1".
    const std::string nodeName = name.empty() ? generatedName(type) : name;
    // Element and name are set before initialise runs, creating the element when the name has
    // none; the node is stored only afterwards, under the generated name when one was made.
    node->setElement(nodeElement(nodeName));
    node->setName(nodeName);
    // shared_from_this requires this graph to be owned by a std::shared_ptr already.
    node->initialise(std::static_pointer_cast<hxKobuGraph>(shared_from_this()));
    m_nodes[nodeName] = node;
    return node;
}

std::string hxKobuGraph::generatedName(const std::string& typeName) const {
    // Suffixes are tried from 0 upward; once all kGeneratedNameLimit candidates are taken, the
    // bare type name is returned even if a node already has it.
    for (int i = 0; i < kGeneratedNameLimit; ++i) {
        const std::string candidate = typeName + std::to_string(i);
        if (m_nodes.count(candidate) == 0) {
            return candidate;
        }
    }
    return typeName;
}

std::string hxKobuGraph::nodeNameForId(int id) const {
    // Negative ids mark unconnected inputs; they never name a node.
    if (id < 0) {
        return "";
    }
    // Both the index and the scan answer with the first element in document order that carries the
    // id, never the "kobu" element.
    if (m_indexed) {
        const auto found = m_elementById.find(id);
        return found == m_elementById.end() ? "" : found->second.name();
    }
    // Without an index, each call walks every child of the properties tree.
    for (pugi::xml_node element : properties().children()) {
        const pugi::xml_attribute value = element.child("id").attribute("value");
        if (value && value.as_int() == id && std::string(element.name()) != kPropertiesElement) {
            return element.name();
        }
    }
    return "";
}

std::string hxKobuGraph::typeOfNode(const std::string& name) const {
    if (name.empty()) {
        return "";
    }
    // An unknown name gives "", because the null node returned for it yields a null attribute
    // whose value is empty.
    return findElement(name).attribute("type").value();
}

pugi::xml_node hxKobuGraph::findElement(const std::string& name) const {
    if (m_indexed) {
        const auto found = m_elementByName.find(name);
        return found == m_elementByName.end() ? pugi::xml_node() : found->second;
    }
    // pugixml's child() returns the first child of that name too, so the indexed and unindexed
    // paths agree when names repeat.
    return properties().child(name.c_str());
}

// A missing element is appended and, while indexed, added to the name index at once so later
// lookups in the same evaluation find it; it has no id yet, so the id index is left alone.
pugi::xml_node hxKobuGraph::nodeElement(const std::string& name) {
    pugi::xml_node element = findElement(name);
    if (!element) {
        element = properties().append_child(name.c_str());
        if (m_indexed) {
            m_elementByName.emplace(name, element);
        }
    }
    return element;
}

// Rebuilt from the current tree at the start of every evaluation; children that are not elements,
// such as comments, are skipped.
void hxKobuGraph::indexElements() {
    m_elementById.clear();
    m_elementByName.clear();
    m_highestIndexedId = 0;
    for (pugi::xml_node element : properties().children()) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        // The first element of a name is the one every lookup by name finds.
        m_elementByName.emplace(element.name(), element);
        // Elements without an "id" child, and the "kobu" element, are indexed by name only.
        const pugi::xml_attribute value = element.child("id").attribute("value");
        if (!value || std::string(element.name()) == kPropertiesElement) {
            continue;
        }
        indexId(element, value);
    }
    m_indexed = true;
}

void hxKobuGraph::indexId(pugi::xml_node element, pugi::xml_attribute value) {
    const std::string name = element.name();
    const std::string text = value.value();
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(text.c_str(), &end, 10);
    // The whole text must parse as a number, so "12x", "" and "-3" are refused, as is anything
    // above INT_MAX; such an element stays reachable by name but not by id.
    if (text.empty() || *end != '\0' || errno == ERANGE || id < 0 || id > INT_MAX) {
        reportError("Node " + name + " has the id \"" + text +
                    "\"; node ids are whole numbers from 0 to " + std::to_string(INT_MAX) +
                    ", so nothing can connect to it.");
        return;
    }
    // Only ids that passed the checks count toward the highest, duplicates included.
    m_highestIndexedId = std::max(m_highestIndexedId, static_cast<int>(id));
    // emplace keeps the entry already there, so when two elements share id 5, the first in
    // document order keeps it and the second is reported.
    const auto [entry, added] = m_elementById.emplace(static_cast<int>(id), element);
    if (!added) {
        reportError("Nodes " + std::string(entry->second.name()) + " and " + name +
                    " share the id " + text + "; connections to it reach " + entry->second.name() +
                    " only.");
    }
}

// Ids continue past both the last one handed out and the highest in the tree: with the tree's
// highest at 7 and the last handed out at 3, the next id is 8.
int hxKobuGraph::nextNodeId() {
    m_lastNodeId = std::max(m_lastNodeId, highestNodeId());
    if (m_lastNodeId < std::numeric_limits<int>::max()) {
        return ++m_lastNodeId;
    }
    // A file may hold the largest id already: hand out the smallest free positive one.
    std::set<int> used(m_handedOutIds.begin(), m_handedOutIds.end());
    // Every id in the tree and every id this fallback gave out earlier count as used, so with 1, 2
    // and INT_MAX in use the result is 3.
    for (pugi::xml_node element : properties().children()) {
        const pugi::xml_attribute value = element.child("id").attribute("value");
        if (value) {
            used.insert(value.as_int());
        }
    }
    int id = 1;
    while (used.count(id) != 0) {
        ++id;
    }
    // Remembering the id keeps two calls in a row from returning the same one, since m_lastNodeId
    // stays at the maximum.
    m_handedOutIds.insert(id);
    return id;
}

int hxKobuGraph::highestNodeId() const {
    // During an evaluation every node made asks for an id: the index answers without a scan.
    if (m_indexed) {
        return m_highestIndexedId;
    }
    // Every element with an id counts here, read by as_int; the result is 0 when there are none.
    int highest = 0;
    for (pugi::xml_node element : properties().children()) {
        const pugi::xml_attribute value = element.child("id").attribute("value");
        if (value) {
            highest = std::max(highest, value.as_int());
        }
    }
    return highest;
}

// ---- Properties and globals --------------------------------------------------------------------

pugi::xml_node hxKobuGraph::propertiesElement() const {
    // Empty when the tree has no "kobu" element; the getters below then return their fallbacks,
    // since every attribute of a null node is null.
    return properties().child(kPropertiesElement);
}

std::string hxKobuGraph::stringProperty(const std::string& name,
                                        const std::string& fallback) const {
    const pugi::xml_attribute attribute = propertiesElement().attribute(name.c_str());
    // Only a missing attribute gives the fallback; an attribute that is present but empty gives
    // "".
    return attribute ? attribute.value() : fallback;
}

int hxKobuGraph::intProperty(const std::string& name, int fallback) const {
    return propertiesElement().attribute(name.c_str()).as_int(fallback);
}

float hxKobuGraph::floatProperty(const std::string& name, float fallback) const {
    return propertiesElement().attribute(name.c_str()).as_float(fallback);
}

bool hxKobuGraph::boolProperty(const std::string& name, bool fallback) const {
    return propertiesElement().attribute(name.c_str()).as_bool(fallback);
}

pugi::xml_attribute hxKobuGraph::globalAttribute(const std::string& name) {
    // The "kobu" element and the attribute are created on first use, so a global can be set on a
    // graph whose file had neither, and setting it again overwrites the value in place.
    pugi::xml_node element = propertiesElement();
    if (!element) {
        element = properties().append_child(kPropertiesElement);
    }
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    return attribute ? attribute : element.append_attribute(name.c_str());
}

void hxKobuGraph::setGlobal(const std::string& name, float value) {
    globalAttribute(name).set_value(value);
}
void hxKobuGraph::setGlobal(const std::string& name, int value) {
    globalAttribute(name).set_value(value);
}
void hxKobuGraph::setGlobal(const std::string& name, bool value) {
    globalAttribute(name).set_value(value);
}
void hxKobuGraph::setGlobal(const std::string& name, const std::string& value) {
    globalAttribute(name).set_value(value.c_str());
}

HX::GeoObject::Ptr hxKobuGraph::variablesObject() {
    // Created on first request with no object type; later calls return that same object.
    HX::GeoObject::Ptr variables = getObject(kVariablesObjectName);
    if (!variables) {
        variables = addObject(std::make_shared<HX::GeoObject>(kVariablesObjectName, HX::NoObject));
    }
    return variables;
}

// ---- Errors ------------------------------------------------------------------------------------

void hxKobuGraph::reportError(const std::string& text) {
    // Logging happens before the lock is taken, and text and flag change together under it, so
    // reports from several threads each append whole lines.
    HX::logError(text);
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorText += text + "\n";
    m_errorFlag = 1;
}

bool hxKobuGraph::hasErrors() const {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorFlag != 0;
}

std::string hxKobuGraph::errorText() const {
    // Returns a copy made under the lock, so the caller's text stays fixed while other threads
    // report.
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorText;
}

// ---- Context and scene -------------------------------------------------------------------------

void hxKobuGraph::setApplicationContext(std::shared_ptr<hxKobuApplicationContext> context) {
    m_context = std::move(context);
}

void hxKobuGraph::clearScene() {
    // Objects, their name index and strand systems are dropped together, so the index never points
    // past the list.
    m_sceneObjects.clear();
    m_sceneObjectIndex.clear();
    m_strandSystems.clear();
}

void hxKobuGraph::addSceneObject(std::shared_ptr<hxKobuObject> object) {
    // The position is recorded before the push; a later object of the same name overwrites the
    // entry, so a lookup by name finds the latest.
    m_sceneObjectIndex[object->name] = m_sceneObjects.size();
    m_sceneObjects.push_back(std::move(object));
}

std::shared_ptr<hxKobuObject> hxKobuGraph::sceneObject(int index) const {
    // sceneObjectCount converts the size to int; -1 and the count itself both give empty.
    if (index < 0 || index >= sceneObjectCount()) {
        return nullptr;
    }
    return m_sceneObjects[static_cast<std::size_t>(index)];
}

std::shared_ptr<hxKobuObject> hxKobuGraph::sceneObject(const std::string& name) const {
    const auto found = m_sceneObjectIndex.find(name);
    return found == m_sceneObjectIndex.end() ? nullptr : m_sceneObjects[found->second];
}

void hxKobuGraph::addStrandSystem(std::shared_ptr<hxKobuStrandSystem> system) {
    m_strandSystems.push_back(std::move(system));
}

// ---- Evaluation --------------------------------------------------------------------------------

void hxKobuGraph::nodeFinished(bool report) {
    ++m_evaluatedNodeCount;
    if (report && m_context && m_nodeTotal > 0) {
        // Progress is the share of finished nodes, truncated: 3 of 8 reports 37; nothing is
        // reported without a context or while the total is 0.
        m_context->reportProgress(static_cast<int>(100.0 * m_evaluatedNodeCount / m_nodeTotal));
    }
}

std::vector<std::shared_ptr<hxKobuNode>> hxKobuGraph::nodes() const {
    std::vector<std::shared_ptr<hxKobuNode>> created;
    created.reserve(m_nodes.size());
    for (const auto& entry : m_nodes) {
        created.push_back(entry.second);
    }
    // Sorted by name so the order does not depend on the hash map.
    std::sort(created.begin(), created.end(),
              [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return created;
}

void hxKobuGraph::nodeComputed(float seconds) {
    // Only the longest single node time is kept; evaluate resets it to 0 at its start.
    m_slowestNodeTime = std::max(m_slowestNodeTime, seconds);
}

void hxKobuGraph::resetNodes() {
    for (auto& entry : m_nodes) {
        entry.second->resetForEvaluation();
    }
}

hxKobuData::Ptr hxKobuGraph::evaluate() {
    using Clock = std::chrono::steady_clock;
    m_evaluating = true;
    const Clock::time_point start = Clock::now();
    m_lastEvaluationTime = 0.0f;
    m_slowestNodeTime = 0.0f;
    {
        // The previous evaluation's errors are dropped under the lock, so hasErrors and errorText
        // describe this evaluation only.
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_errorFlag = 0;
        m_errorText.clear();
    }
    if (m_context) {
        m_context->reportProgress(0);
    }
    // Nodes are reset before and after the evaluation so none carries results from one evaluation
    // into the next.
    resetNodes();

    // The index reflects the tree as it stands now and is used only while m_indexed is true, which
    // ends with this call.
    indexElements();
    hxKobuData::Ptr result;
    if (const auto root = rootNode()) {
        // The building pass runs with the counter at 0, and whatever it counts becomes the total
        // progress is measured against; the counter is then zeroed for the evaluation pass.
        m_evaluatedNodeCount = 0;
        root->buildEvaluationContext(nullptr);
        m_nodeTotal = m_evaluatedNodeCount;
        m_evaluatedNodeCount = 0;
        result = root->evaluate();
    }
    if (result) {
        // Motion is baked into the final result only, after every node has run.
        bakeMotion(*result);
    }
    if (m_context) {
        m_context->reportProgress(100);
    }
    m_evaluating = false;
    // Switching the index off means lookups between evaluations scan the tree and see any edits
    // made to it.
    m_indexed = false;
    m_lastEvaluationTime = std::chrono::duration<float>(Clock::now() - start).count();
    resetNodes();
    m_evaluatedNodeCount = 0;
    // A graph with no usable root, or whose root gives nothing, still returns an empty container
    // rather than an empty pointer.
    return result ? result : std::make_shared<hxKobuData>();
}

std::shared_ptr<hxKobuNode> hxKobuGraph::rootNode() {
    const std::string rootName = stringProperty("root", "");
    if (rootName.empty()) {
        reportError("The graph names no root node (the \"root\" of its \"" +
                    std::string(kPropertiesElement) + "\" element); nothing is evaluated.");
        return nullptr;
    }
    // A root whose element is missing or has no "type" is refused here, so getNode never builds it
    // with an empty type.
    const std::string rootType = typeOfNode(rootName);
    if (rootType.empty()) {
        reportError("The root " + rootName + " of the graph is not a node of the graph" +
                    (findElement(rootName) ? " (it has no \"type\")" : "") +
                    "; nothing is evaluated.");
        return nullptr;
    }
    return getNode(rootName, rootType);
}

void hxKobuGraph::bakeMotion(hxKobuData& result) {
    // Read once per bake; when true, fibre objects get a "uvw" attribute even when they hold no
    // fibres.
    const bool wantsUvw = boolProperty("wants_uvw", false);
    for (const auto& object : result.objects()) {
        const bool isFibres = object->type() == HX::Fibres;
        if (!isFibres && object->type() != HX::Particles) {
            continue;
        }
        const auto counts = object->findAttribute<std::int32_t>("numVertices");
        const auto points = object->findAttribute<Imath::V3f>("P");
        // Fibre objects are walked per fibre, one "numVertices" entry each, and particle objects
        // per point; a fibre object without "numVertices" falls back to its point count.
        const std::size_t count =
            isFibres && counts ? counts->values().size() : (points ? points->values().size() : 0);
        if (isFibres && wantsUvw) {
            // "uvw" is created before the block is built so the block finds it and fills it from s
            // and t.
            object->createAttribute<Imath::V3f>("uvw", count, HX::Static);
        }
        if (count == 0) {
            continue;
        }
        // One block serves every task; its methods are const but write through the held pointers,
        // each task at the indices of its own range and, for fibres, at those fibres' vertex
        // ranges.
        const MotionThreadBlock block(*object);
        // A grain size of 1 lets the range be split down to single elements; m_motionPartitioner
        // decides the chunks actually used.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                if (isFibres) {
                    block.bakeFibres(range.begin(), range.end());
                } else {
                    block.bakeParticles(range.begin(), range.end());
                }
            },
            m_motionPartitioner);
    }
}
