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
#include "engine/hxKobuParameter.h"
#include "geo/Attribute.h"
#include "geo/GeoObject.h"

class hxKobuGraph;
class hxKobuStrandSystem;

/// The base of every node type: name, XML element and parameters, the pull evaluation of
/// the upstream nodes, the evaluation-mode and ignore rules, and the per-object driver that
/// binds expression variables, checks expressions, resolves the group filter and the guide
/// influences, and runs the type's `computeRange` in parallel over each object's elements.
///
/// A node type overrides the virtual operations below. Nodes are created and owned by the
/// graph and evaluated on the graph's thread; only `computeRange` runs on worker threads,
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

    /// When true, objects of that type get no variables and no expression checks.
    virtual bool skipsVariableBinding(int objectType) const;
    /// Called once per evaluation before the objects; false skips the per-object work (the
    /// node may have filled its output itself).
    virtual bool validateInputs(bool interactive);
    /// Called once after all objects of input 0 were processed.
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
    virtual std::string typeName() const;
    /// 2 brings geometry in, 3 generates, 4 modifies.
    virtual int category() const;
    /// Declares the type's own parameters with the add*Parameter operations.
    virtual void declareParameters();
    /// Required input count, port count, and whether the node creates its output (instead of
    /// working in place on input 0).
    virtual void inputLimits(int& required, int& ports, bool& createsOutput) const;
    virtual bool acceptsObjectType(int objectType) const;
    virtual bool offersEvaluationMode(const std::vector<std::string>& labels) const;
    virtual std::string inputLabel(int port) const;
    /// Names of the variables the node sets itself while it computes.
    virtual std::vector<std::string> localVariableNames() const;

    // ---- Life cycle, driven by the graph ----------------------------------------------------

    /// Remembers the graph, writes "type" and "graph_type" and declares every parameter.
    void initialise(const std::shared_ptr<hxKobuGraph>& graph);
    const std::string& name() const { return m_name; }
    /// Takes `name` unless another node element already has it (then reports the clash).
    void setName(const std::string& name);
    pugi::xml_node element() const { return m_element; }
    void setElement(pugi::xml_node element) { m_element = element; }

    /// The counting pre-pass: records the visit and follows the connected inputs.
    void buildEvaluationContext(const std::shared_ptr<hxKobuNodeEvaluationContext>& requester);
    /// Pulls the inputs and computes; the output, or empty after an error.
    hxKobuData::Ptr evaluate();
    /// Clears inputs, output, pre-pass record and counters.
    void resetForEvaluation();

    /// Sets the error flag and reports "( node in owner ) message" to the graph.
    void reportError(const std::string& message);
    /// Logs "( node in owner ) message" at information level.
    void reportInfo(const std::string& message) const;
    bool hasError() const { return m_error; }

    /// The "id" parameter's value.
    int nodeId() const;
    std::shared_ptr<hxKobuGraph> graph() const { return m_graph.lock(); }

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
    std::shared_ptr<hxKobuParameter> addIntParameter(const std::string& name, int value,
                                                     const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addBoolParameter(const std::string& name, bool value,
                                                      const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addFloatParameter(const std::string& name, float value,
                                                       const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addStringParameter(const std::string& name,
                                                        const std::string& value,
                                                        const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addVectorParameter(const std::string& name, const Imath::V3f& value,
                                                        const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addColorParameter(const std::string& name, const Imath::V3f& value,
                                                       const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addPointParameter(const std::string& name, const Imath::V3f& value,
                                                       const std::string& label, int ui = 0);
    std::shared_ptr<hxKobuParameter> addInputParameter(int port);
    void beginGroup(const std::string& name);

    // ---- State for the computation ---------------------------------------------------------
    /// The calling thread's block, initialised on first use for the current object.
    DataBlock& dataBlock();
    /// Whether a group filter applies to the current object, and whether it holds `id`.
    bool hasGroupFilter() const { return m_hasGroupFilter; }
    bool inGroup(int id) const { return m_groupIds.count(id) != 0; }
    const StrandSystemState& strandSystemState() const { return m_strandSystemState; }
    const std::shared_ptr<hxKobuStrandSystem>& strandSystem() const { return m_strandSystem; }
    const HX::GeoObject::Ptr& currentObject() const { return m_currentObject; }
    int currentObjectIndex() const { return m_currentObjectIndex; }
    /// Input `port`'s data, or empty when unconnected or in error.
    hxKobuData::Ptr input(int port) const;
    const hxKobuData::Ptr& output() const { return m_output; }
    /// The standard seed of the node's random streams: graph "seed" + the node id.
    int standardSeed() const;

private:
    std::shared_ptr<hxKobuParameter> declare(const std::string& name, int kind,
                                             const std::string& defaultValue,
                                             const std::string& label, int ui);
    void declareCommonParameters();
    std::string composeMessage(const std::string& message) const;
    std::shared_ptr<hxKobuNode> upstreamNode(int port);
    int portsToFollow() const;
    bool createsOutput() const;
    hxKobuData::Ptr prepareOutput(int& connected, bool& complete);
    bool computesInThisMode() const;
    void setComputing(bool computing);
    hxKobuData::Ptr compute();
    void chooseStrandSystem();
    void processObject(const hxKobuData& source, int index);
    bool checkExpressions();
    void computeInfluences();
    void resolveGroupFilter(const hxKobuData& source);
    void clearObjectState();

    friend class DataBlock;

    std::string m_name;
    std::weak_ptr<hxKobuGraph> m_graph;
    std::atomic<bool> m_error{false};
    std::vector<hxKobuData::Ptr> m_inputs;
    pugi::xml_node m_element;
    std::map<std::string, std::shared_ptr<hxKobuParameter>> m_parameters;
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
    std::shared_ptr<hxKobuNodeEvaluationContext> m_evaluationContext;
    std::set<int> m_downstreamIds;
    int m_evaluationCount = 0;
    int m_computing = 0;
    /// Set while the node is on the current pull chain; reaching it again means a cycle.
    bool m_onPullChain = false;
};
