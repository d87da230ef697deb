// The evaluation half of hxKobuNode: the pre-pass, the pull evaluation and the per-object
// driver around the node type's operations.
#include "engine/hxKobuNode.h"

#include <chrono>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/hxKobuApplicationContext.h"
#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "engine/hxKobuStrandInfluences.h"

namespace {

/// The fewest elements one task of a node's parallel loop takes; the affinity partitioner
/// splits further only down to this. Side by side with a grain of 1 on Grow and Width over a
/// million fibres, 64 measured the same within the noise of a shared machine (Width 62-65 ms
/// against 59-78 ms on 2 threads), while it bounds the number of tasks a cheap node creates.
constexpr int kElementGrain = 64;

/// Marks a node as being on the current pull chain for the lifetime of the guard.
class PullChainGuard {
public:
    // The flag is cleared in the destructor, so it drops on every exit from the scope, early
    // returns and exceptions included.
    explicit PullChainGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~PullChainGuard() { m_flag = false; }
    PullChainGuard(const PullChainGuard&) = delete;
    PullChainGuard& operator=(const PullChainGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

// m_error is left as it is, so a node that failed keeps failing in `evaluate`.
void hxKobuNode::resetForEvaluation() {
    m_inputs.clear();
    m_output.reset();
    m_evaluationContext.reset();
    m_groupIds.clear();
    m_hasGroupFilter = false;
    m_downstreamIds.clear();
    m_evaluationCount = 0;
}

// An ignored node that makes no output of its own passes input 0 through, so only port 0 is
// followed (none for a type without ports). For example, 3 ports become 1, while an ignored
// output-making node still follows all 3.
int hxKobuNode::portsToFollow() const {
    const bool ignored = m_ignoreParameter && m_ignoreParameter->boolValue();
    return ignored && !m_traits.makesOutput ? std::min(m_traits.inputPorts, 1)
                                            : m_traits.inputPorts;
}

std::shared_ptr<hxKobuNode> hxKobuNode::upstreamNode(int port) {
    const auto graph = m_graph.lock();
    const auto connection = parameter("input" + std::to_string(port));
    if (!graph || !connection) {
        return nullptr;
    }
    const int id = connection->constantInt();
    const std::string name = graph->nodeNameForId(id);
    // A negative id is an unconnected input; any other must name a node that can be made.
    if (id >= 0 && (name.empty() || graph->typeOfNode(name).empty())) {
        reportError("input " + std::to_string(port) + " is connected to the id " +
                    std::to_string(id) + ", which names " +
                    (name.empty() ? std::string("no node") : name + ", a node without a type") +
                    ".");
    }
    if (name.empty() || graph->typeOfNode(name).empty()) {
        return nullptr;
    }
    const auto upstream = graph->getNode(name);
    // The guard sets m_onPullChain on each node that is currently pulling its inputs, so a flagged
    // upstream node is one of this call's own callers.
    if (upstream && upstream->m_onPullChain) {
        // Following this connection would come back here: stop and say where.
        reportError("input " + std::to_string(port) + " is connected to " + name +
                    ", which depends on this node; connections must not form a cycle.");
        return nullptr;
    }
    return upstream;
}

// ---- Pre-pass ----------------------------------------------------------------------------------

void hxKobuNode::buildEvaluationContext(const hxKobuNodeEvaluationContext* requester) {
    const auto graph = m_graph.lock();
    if (graph) {
        // Each visit is counted, so a node reached along two downstream paths is counted twice and
        // records both requesters' ids.
        graph->countNodeVisit();
    }
    if (requester && requester->node) {
        m_downstreamIds.insert(requester->node->nodeId());
    }
    // The context is made anew on each visit and replaces the previous one.
    m_evaluationContext = std::make_unique<hxKobuNodeEvaluationContext>();
    m_evaluationContext->node = this;

    const PullChainGuard guard(m_onPullChain);
    const int ports = portsToFollow();
    for (int port = 0; port < ports; ++port) {
        if (const auto upstream = upstreamNode(port)) {
            upstream->buildEvaluationContext(m_evaluationContext.get());
        }
    }
}

// ---- Pull evaluation
// -----------------------------------------------------------------------------

hxKobuData::Ptr hxKobuNode::input(int port) const {
    if (port < 0 || port >= static_cast<int>(m_inputs.size())) {
        return nullptr;
    }
    return m_inputs[static_cast<std::size_t>(port)];
}

hxKobuData::Ptr hxKobuNode::prepareOutput(int& connected, bool& complete) {
    const int required = m_traits.requiredInputs;
    const int pulled = portsToFollow();
    // Every slot starts null, so an unconnected or failed input reads as empty through `input`.
    m_inputs.assign(static_cast<std::size_t>(pulled), nullptr);

    connected = 0;
    complete = true;
    {
        const PullChainGuard guard(m_onPullChain);
        for (int port = 0; port < pulled; ++port) {
            const auto upstream = upstreamNode(port);
            if (!upstream) {
                // Only a missing port below requiredInputs makes the inputs incomplete. With 2
                // required, a gap at port 1 fails the check, while a gap at port 2 does not.
                complete = complete && port >= required;
                continue;
            }
            ++connected;
            hxKobuData::Ptr result = upstream->evaluate();
            // A failed upstream still counts as connected, but its slot stays null.
            if (!upstream->hasError()) {
                m_inputs[static_cast<std::size_t>(port)] = std::move(result);
            }
        }
    }

    m_info = std::make_shared<hxKobuNodeInfo>();
    const auto graph = m_graph.lock();
    // Output-making nodes start from new data derived from input 0 at the graph's time, or from
    // empty data stamped with that time. Other nodes work in place on input 0's data, or have none
    // when they follow no port.
    if (m_traits.makesOutput) {
        if (const auto first = input(0)) {
            return hxKobuData::derivedFrom(*first, graph ? graph->time() : 0.0f);
        }
        auto empty = std::make_shared<hxKobuData>();
        empty->setTime(graph ? graph->time() : 0.0f);
        if (graph) {
            m_info->recordScene(*graph);
        }
        return empty;
    }
    return pulled > 0 ? input(0) : nullptr;
}

bool hxKobuNode::computesInThisMode() const {
    // Mode 0 or below always computes; 1 or 2 computes only when the graph's "evaluation_mode"
    // equals it, and never without a graph.
    const int mode = m_evaluationModeParameter ? m_evaluationModeParameter->constantInt() : 0;
    if (mode < 1) {
        return true;
    }
    const auto graph = m_graph.lock();
    return graph && mode == graph->intProperty("evaluation_mode", 0);
}

// Each change is reported to the application context, and `isComputing` reads the value set here.
void hxKobuNode::setComputing(bool computing) {
    m_computing = computing ? 1 : 0;
    const auto graph = m_graph.lock();
    if (graph && graph->applicationContext()) {
        graph->applicationContext()->nodeStateChanged();
    }
}

hxKobuData::Ptr hxKobuNode::evaluate() {
    // The count rises even for a node already in error, which returns empty without pulling its
    // inputs.
    ++m_evaluationCount;
    if (m_error) {
        return nullptr;
    }
    int connected = 0;
    bool complete = true;
    m_output = prepareOutput(connected, complete);

    const bool computes = !m_error && computesInThisMode();
    const auto graph = m_graph.lock();
    if (computes) {
        setComputing(true);
        const bool ignored = m_ignoreParameter && m_ignoreParameter->boolValue();
        // Computing needs data to work on, enough connected inputs, no missing required port, and
        // either not being ignored or making its own output. Otherwise the data from
        // `prepareOutput` goes on unchanged, which is how an ignored node passes input 0 through.
        if (m_output && connected >= m_traits.requiredInputs && complete &&
            (!ignored || m_traits.makesOutput)) {
            const auto start = std::chrono::steady_clock::now();
            m_output = compute();
            m_info->computeSeconds =
                std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
            if (graph) {
                graph->nodeComputed(m_info->computeSeconds);
            }
        }
    }
    // An error raised while pulling or computing drops the output; info is filled only for a
    // result that survives.
    if (m_error) {
        m_output.reset();
    } else if (m_output && graph) {
        m_info->fill(*m_output, *graph, m_traits.localVariables);
    }
    if (computes) {
        setComputing(false);
    }
    // Whatever of the inputs goes on downstream travels in the result; the rest (the points a
    // generator grew its fibres from) must not stay alive for the remainder of the graph.
    m_inputs.clear();

    // The output is moved out so the node holds nothing between evaluations.
    hxKobuData::Ptr result = std::move(m_output);
    m_output.reset();
    if (graph) {
        graph->nodeFinished(true);
    }
    return result;
}

// ---- The per-object driver
// -----------------------------------------------------------------------

void hxKobuNode::chooseStrandSystem() {
    m_strandSystem.reset();
    const auto second = input(1);
    const auto first = input(0);
    // Input 1's strand system takes precedence over input 0's.
    if (second && second->strandSystem()) {
        m_strandSystem = second->strandSystem();
    } else if (first && first->strandSystem()) {
        m_strandSystem = first->strandSystem();
    }
    if (!m_strandSystem) {
        return;
    }
    // When input 0 has imported sources, the system is bound to the first source object before it
    // is prepared.
    if (first && first->importedSourceCount() > 0) {
        bindStrandSystem(*m_strandSystem, *first->importedSourceObject(0));
    }
    prepareStrandSystem(*m_strandSystem);
}

hxKobuData::Ptr hxKobuNode::compute() {
    chooseStrandSystem();
    // Every parameter is marked ready before the expressions are checked; `compilesExpressions`
    // clears this for the ones that fail.
    for (auto& entry : m_parameters) {
        entry.second->setReady(true);
    }
    // Dropping all blocks keeps threads from reusing blocks built during an earlier evaluation.
    // The variables object is fetched here so that workers never touch the graph.
    m_blocks->clear();
    const auto graph = m_graph.lock();
    m_variablesObject = graph ? graph->variablesObject() : nullptr;

    if (validateInputs(false)) {
        if (m_traits.buildsOutput) {
            buildOutput();
        } else if (const auto source = input(0)) {
            // Output-making nodes walk input 0's objects and fill their own output; in-place nodes
            // walk m_output, which is input 0's data itself.
            computeObjects(m_traits.makesOutput ? *source : *m_output);
        }
    }
    // State made for this evaluation never outlives it, whatever went wrong on the way.
    endEvaluation();
    return m_output;
}

void hxKobuNode::computeObjects(const hxKobuData& objects) {
    // A node may add objects to its output while it works in place; walk a snapshot.
    const std::vector<HX::GeoObject::Ptr> snapshot = objects.objects();
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        // The index is the object's position in the whole list, skipped objects included. Object
        // state is cleared after each accepted object, whether or not it was computed.
        if (m_traits.acceptedTypes.contains(snapshot[i]->type())) {
            m_currentObject = snapshot[i];
            m_currentObjectIndex = static_cast<int>(i);
            processObject(objects);
            clearObjectState();
        }
    }
}

void hxKobuNode::processObject(const hxKobuData& source) {
    // An object whose expressions do not compile is skipped after saying why; the others
    // still run, so that one evaluation reports every object's problems.
    if (!m_traits.unboundTypes.contains(m_currentObject->type()) && !compilesExpressions()) {
        return;
    }
    if (m_strandSystem && !computeInfluences()) {
        return;
    }
    if (!beginObject()) {
        return;
    }
    // Blocks made during `beginObject` are dropped, so each worker builds its block inside the
    // loop from the state `beginObject` left behind.
    m_blocks->clear();
    resolveGroupFilter(source);
    const int count = elementCount(*m_currentObject);
    const auto graph = m_graph.lock();
    // With zero elements or no graph the loop is skipped, but `endObject` still runs.
    if (count > 0 && graph) {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, kElementGrain),
            [this](const tbb::blocked_range<int>& range) {
                computeRange(range.begin(), range.end());
            },
            graph->nodePartitioner());
    }
    // The filter is cleared before `endObject`, so `endObject` sees no filter.
    m_hasGroupFilter = false;
    m_groupIds.clear();
    endObject();
}

bool hxKobuNode::computeInfluences() {
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    // A non-empty failure string means the influences could not be made. The time spent is added
    // up across the objects in influenceSeconds.
    m_strandSystemState = computeStrandInfluences(
        *m_strandSystem, *m_currentObject, elementCount(*m_currentObject), standardSeed(), failure);
    m_info->influenceSeconds +=
        std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    if (!failure.empty()) {
        reportError(failure);
        return false;
    }
    return true;
}

void hxKobuNode::releaseStrandInfluences() {
    // The node's handles are emptied first, then the attributes are removed from the object.
    m_strandSystemState = StrandSystemState();
    if (m_strandSystem && m_currentObject) {
        removeStrandInfluences(*m_strandSystem, *m_currentObject);
    }
}

bool hxKobuNode::compilesExpressions() {
    // The check compiles against throwaway maps built the same way as `DataBlock::initialise`,
    // with every local a scalar. It checks only parameters that appear as children of the node
    // element, and it reports each one that fails, not just the first.
    hxKobuAttrVarMap attributes;
    bindAttributes(*m_currentObject, attributes);
    if (m_variablesObject) {
        bindAttributes(*m_variablesObject, attributes);
    }
    hxKobuLocalVarMap locals;
    for (const std::string& name : m_traits.localVariables) {
        locals[name] = std::make_shared<hxKobuLocalVar>(false);
    }
    bool compiles = true;
    for (pugi::xml_node child : m_element.children()) {
        const auto parameter = this->parameter(child.name());
        if (!parameter || !parameter->isExpressionKind()) {
            continue;
        }
        const hxKobuParameterExpr check(parameter->expressionText(), locals, attributes);
        if (!check.isValid()) {
            parameter->setReady(false);
            reportExpressionErrors(*parameter, check.errorMessages());
            compiles = false;
        }
    }
    return compiles;
}

void hxKobuNode::resolveGroupFilter(const hxKobuData& source) {
    m_hasGroupFilter = false;
    m_groupIds.clear();
    // With an empty name, an unknown group, or a group that does not hold this object,
    // hasGroupFilter stays false and m_groupIds stays empty.
    const std::string name = m_groupParameter ? m_groupParameter->stringValue() : "";
    const auto group = name.empty() ? nullptr : source.group(name);
    if (group && group->hasObject(m_currentObject->name())) {
        const auto ids = group->ids(m_currentObject->name());
        m_groupIds.insert(ids.begin(), ids.end());
        m_hasGroupFilter = true;
    }
}

void hxKobuNode::clearObjectState() {
    m_currentObject.reset();
    m_currentObjectIndex = -1;
    m_strandSystemState = StrandSystemState();
    // Dropping the blocks releases every thread's reference to the object.
    m_blocks->clear();
}

hxKobuNode::DataBlock& hxKobuNode::dataBlock() {
    // `local` gives each thread its own default block; it is initialised on first use, so only
    // threads that actually run a range compile the parameters.
    DataBlock& block = m_blocks->local();
    if (!block.isInitialised()) {
        block.initialise(*this);
    }
    return block;
}
