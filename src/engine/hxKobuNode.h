#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <pugixml.hpp>
#include <tbb/enumerable_thread_specific.h>

#include "engine/hxKobuData.h"
#include "engine/hxKobuNodeEvaluationContext.h"
#include "engine/hxKobuNodeInfo.h"
#include "engine/hxKobuNodeTraits.h"
#include "engine/hxKobuParameter.h"
#include "engine/hxKobuParameterHandle.h"
#include "geo/Attribute.h"
#include "geo/GeoObject.h"

class hxKobuGraph;
class hxKobuStrandSystem;

/// The base of every node type: name, XML element and parameters, the pull evaluation of
/// the upstream nodes, the evaluation-mode and ignore rules, and the per-object driver that
/// binds expression variables, checks expressions, resolves the group filter and the guide
/// influences, and runs the type's `computeRange` in parallel over each object's elements.
///
/// What a node type is (category, ports, accepted objects, labels) comes from its traits in the
/// node-type table; a node type overrides only the behaviour below, keeps the parameter handles
/// its `declareParameters` made and reads values through them. Nodes are created and owned by
/// the graph and evaluated on the graph's thread; only `computeRange` runs on worker threads,
/// where everything per-thread comes from `dataBlock()`.
class hxKobuNode : public std::enable_shared_from_this<hxKobuNode> {
public:
    using Ptr = std::shared_ptr<hxKobuNode>;
    class ParameterRecord;
    class DataBlock;

    /// The guide-influence attributes of the current object: 9 strand indices and 9
    /// weights per element, and one total weight per element.
    struct StrandSystemState {
        std::shared_ptr<HX::IntAttribute> indices;
        std::shared_ptr<HX::FloatAttribute> weights;
        std::shared_ptr<HX::FloatAttribute> totalWeight;
    };

    /// The evaluation-mode menu: 0 always, 1 display, 2 render.
    static const std::vector<std::string>& evaluationModeLabels();

    hxKobuNode();
    hxKobuNode(const hxKobuNode&) = delete;
    hxKobuNode& operator=(const hxKobuNode&) = delete;
    virtual ~hxKobuNode();

    // ---- Operations a node type overrides --------------------------------------------------

    /// Declares the type's own parameters with the add*Parameter operations, keeping the
    /// handles they return.
    virtual void declareParameters();
    /// Called once per evaluation before the objects; false skips the objects (or the output
    /// hook), not `endEvaluation`.
    virtual bool validateInputs(bool interactive);
    /// For types whose traits say they build their whole output: fills `output()`, after
    /// `validateInputs` and instead of the per-object driver.
    virtual void buildOutput();
    /// Called once at the end of every computation, after the objects of input 0 (or the
    /// output hook), also when something failed on the way: drop state made for this
    /// evaluation here.
    virtual void endEvaluation();
    /// Called per object before its parallel loop; false skips the loop and `endObject`.
    virtual bool beginObject();
    /// Called per object after its parallel loop.
    virtual void endObject();
    /// The node's work over elements [begin, end) of the current object, on a worker thread.
    virtual void computeRange(int begin, int end);
    /// Elements of `object` the parallel loop runs over: fibres or points.
    virtual int elementCount(const HX::GeoObject& object) const;
    /// Adds the names of the groups this node makes; only grouping nodes make any.
    virtual void collectGroups(const hxKobuData& data, std::vector<std::string>& groups) const;

    // ---- What the node type is (from the node-type table) ----------------------------------

    /// Gives the node its type name and traits; the node-type table calls it on every node it
    /// makes, before the graph initialises the node.
    void setType(std::string typeName, hxKobuNodeTraits traits);
    const std::string& typeName() const { return m_typeName; }
    const hxKobuNodeTraits& traits() const { return m_traits; }
    hxKobuNodeCategory category() const { return m_traits.category; }
    std::string inputLabel(int port) const { return m_traits.inputLabel(port); }

    // ---- Life cycle, driven by the graph ----------------------------------------------------

    /// Remembers the graph, writes "type" and "graph_type" and declares every parameter.
    void initialise(const std::shared_ptr<hxKobuGraph>& graph);
    const std::string& name() const { return m_name; }
    /// Takes `name` unless another node element already has it (then reports the clash).
    void setName(const std::string& name);
    pugi::xml_node element() const { return m_element; }
    void setElement(pugi::xml_node element) { m_element = element; }

    /// The counting pre-pass: records the visit and follows the connected inputs.
    void buildEvaluationContext(const hxKobuNodeEvaluationContext* requester);
    /// Pulls the inputs and computes; the output, or empty after an error.
    hxKobuData::Ptr evaluate();
    /// Clears inputs, output, pre-pass record and counters.
    void resetForEvaluation();

    /// Sets the error flag and reports "( node in owner ) message" to the graph.
    void reportError(const std::string& message);
    /// Logs "( node in owner ) message" at information level.
    void reportInfo(const std::string& message) const;
    /// Reports "( node in owner ) message" to the graph as an error without failing the node:
    /// for failures in work the node hands on as it is, such as a referenced graph's.
    void reportGraphError(const std::string& message) const;
    bool hasError() const { return m_error; }

    /// The "id" parameter's value.
    int nodeId() const;
    std::shared_ptr<hxKobuGraph> graph() const { return m_graph.lock(); }

    /// The parameter of that name, for hosts and inspection; node types read their own
    /// parameters through their handles.
    std::shared_ptr<hxKobuParameter> parameter(const std::string& name) const;
    /// Parameters in the order of the node element's children.
    int parameterCount() const;
    std::string parameterName(int index) const;
    std::string parameterLabel(int index) const;
    /// Parameter groups (display pages) with their parameter names, in declaration order.
    const std::vector<std::pair<std::string, std::vector<std::string>>>& parameterGroups() const {
        return m_parameterGroups;
    }

    const std::shared_ptr<hxKobuNodeInfo>& info() const { return m_info; }
    int evaluationCount() const { return m_evaluationCount; }
    const std::set<int>& downstreamIds() const { return m_downstreamIds; }
    bool isComputing() const { return m_computing != 0; }

protected:
    // ---- Parameter declaration (from declareParameters) ---------------------------------------
    hxKobuIntParameter addIntParameter(const std::string& name, int value, const std::string& label,
                                       int ui = 0);
    hxKobuBoolParameter addBoolParameter(const std::string& name, bool value,
                                         const std::string& label, int ui = 0);
    hxKobuFloatParameter addFloatParameter(const std::string& name, float value,
                                           const std::string& label, int ui = 0);
    /// A float parameter whose default is an expression, such as "$s" for each element's
    /// texture coordinate; a value stored in the file still wins.
    hxKobuFloatParameter addFloatExpressionParameter(const std::string& name,
                                                     const std::string& expression,
                                                     const std::string& label, int ui = 0);
    hxKobuStringParameter addStringParameter(const std::string& name, const std::string& value,
                                             const std::string& label, int ui = 0);
    hxKobuVectorParameter addVectorParameter(const std::string& name, const Imath::V3f& value,
                                             const std::string& label, int ui = 0);
    /// A vector parameter whose default is an expression, such as "$N" for each element's
    /// normal; a value stored in the file still wins.
    hxKobuVectorParameter addVectorExpressionParameter(const std::string& name,
                                                       const std::string& expression,
                                                       const std::string& label, int ui = 0);
    hxKobuVectorParameter addColorParameter(const std::string& name, const Imath::V3f& value,
                                            const std::string& label, int ui = 0);
    hxKobuVectorParameter addPointParameter(const std::string& name, const Imath::V3f& value,
                                            const std::string& label, int ui = 0);
    void beginGroup(const std::string& name);

    // ---- Parameter values outside the parallel loop ----------------------------------------
    /// Plain values.
    bool value(const hxKobuBoolParameter& parameter) const;
    /// The string with every ${NAME} replaced by the environment variable NAME.
    std::string value(const hxKobuStringParameter& parameter) const;
    /// Expressions, evaluated once: with the current object's variables bound (at its first
    /// element and vertex) while an object is being computed, else with the graph variables
    /// only. An expression that cannot be evaluated is reported as a node error and reads 0.
    /// Ints are truncated toward zero and saturated to the int range.
    int value(const hxKobuIntParameter& parameter);
    float value(const hxKobuFloatParameter& parameter);
    Imath::V3f value(const hxKobuVectorParameter& parameter);

    // ---- State for the computation ---------------------------------------------------------
    /// The calling thread's block, initialised on first use for the current object.
    DataBlock& dataBlock();
    /// Whether a group filter applies to the current object, and whether it holds `id`.
    bool hasGroupFilter() const { return m_hasGroupFilter; }
    bool inGroup(int id) const { return m_groupIds.count(id) != 0; }
    const StrandSystemState& strandSystemState() const { return m_strandSystemState; }
    /// Drops the current object's influence attributes once this node is done reading them.
    /// For a node that leaves its input objects behind (the points it grows fibres from),
    /// nothing downstream reads them, and freeing them before the output is built lowers the
    /// peak memory by 76 bytes per element.
    void releaseStrandInfluences();
    const std::shared_ptr<hxKobuStrandSystem>& strandSystem() const { return m_strandSystem; }
    const HX::GeoObject::Ptr& currentObject() const { return m_currentObject; }
    int currentObjectIndex() const { return m_currentObjectIndex; }
    /// Input `port`'s data, or empty when unconnected or in error.
    hxKobuData::Ptr input(int port) const;
    const hxKobuData::Ptr& output() const { return m_output; }
    /// The standard seed of the node's random streams: graph "seed" + the node id, wrapping.
    int standardSeed() const;

private:
    std::shared_ptr<hxKobuParameter> declare(const std::string& name, int kind,
                                             const std::string& defaultValue,
                                             const std::string& label, int ui);
    void declareInputParameter(int port);
    void declareCommonParameters();
    Imath::V3d evaluateOnce(const hxKobuParameter& parameter);
    Imath::V3d evaluateWithGraphVariables(const hxKobuParameter& parameter);
    void reportExpressionErrors(const hxKobuParameter& parameter,
                                const std::vector<std::string>& messages);
    std::string composeMessage(const std::string& message) const;
    std::shared_ptr<hxKobuNode> upstreamNode(int port);
    int portsToFollow() const;
    hxKobuData::Ptr prepareOutput(int& connected, bool& complete);
    bool computesInThisMode() const;
    void setComputing(bool computing);
    hxKobuData::Ptr compute();
    void chooseStrandSystem();
    void computeObjects(const hxKobuData& objects);
    void processObject(const hxKobuData& source);
    bool compilesExpressions();
    bool computeInfluences();
    void resolveGroupFilter(const hxKobuData& source);
    void clearObjectState();

    friend class DataBlock;

    std::string m_name;
    std::string m_typeName = "base";
    hxKobuNodeTraits m_traits;
    std::weak_ptr<hxKobuGraph> m_graph;
    std::atomic<bool> m_error{false};
    std::vector<hxKobuData::Ptr> m_inputs;
    pugi::xml_node m_element;
    std::map<std::string, std::shared_ptr<hxKobuParameter>> m_parameters;
    /// The declared parameters by slot.
    std::vector<std::shared_ptr<hxKobuParameter>> m_parameterSlots;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_parameterGroups;
    std::size_t m_currentGroup = 0;
    hxKobuData::Ptr m_output;
    std::shared_ptr<hxKobuParameter> m_groupParameter;
    std::shared_ptr<hxKobuParameter> m_ignoreParameter;
    std::shared_ptr<hxKobuParameter> m_idParameter;
    std::shared_ptr<hxKobuParameter> m_evaluationModeParameter;
    std::shared_ptr<hxKobuParameter> m_nodeColorParameter;
    std::shared_ptr<hxKobuNodeInfo> m_info;
    bool m_hasGroupFilter = false;
    std::set<int> m_groupIds;
    std::unique_ptr<tbb::enumerable_thread_specific<DataBlock>> m_blocks;
    HX::GeoObject::Ptr m_currentObject;
    /// The graph's variables object, fetched on the evaluating thread for the workers.
    HX::GeoObject::Ptr m_variablesObject;
    int m_currentObjectIndex = -1;
    std::shared_ptr<hxKobuStrandSystem> m_strandSystem;
    StrandSystemState m_strandSystemState;
    std::unique_ptr<hxKobuNodeEvaluationContext> m_evaluationContext;
    std::set<int> m_downstreamIds;
    int m_evaluationCount = 0;
    int m_computing = 0;
    /// Set while the node is on the current pull chain; reaching it again means a cycle.
    bool m_onPullChain = false;
};
