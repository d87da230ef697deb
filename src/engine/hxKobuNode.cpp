/*
 * Implements the base node, which keeps its parameters as child elements of its XML element.
 * Initialisation stamps the element with the type name and numeric category, then declares
 * parameters in order: a group named after the type, the subclass's own parameters, one input per
 * port, then the id and the "Common" group. `declare` reuses existing child elements and their
 * stored values, and keeps a redeclared parameter's slot index, so a second initialisation maps
 * onto the same per-thread data-block slots. Outside the parallel loop, values come from the
 * calling thread's data block when an object is current, or from an expression compiled against
 * the graph variables object. Messages are prefixed with the node name and graph owner, then sent
 * to the graph, or to the log when the graph is gone.
 */
#include "engine/hxKobuNode.h"

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "engine/hxKobuParameterExpr.h"
#include "engine/SafeArithmetic.h"
#include "geo/Log.h"

namespace {

// Categories the switch does not list fall through to the last string.
std::string defaultNodeColor(hxKobuNodeCategory category) {
    switch (category) {
        case hxKobuNodeCategory::Input:
            return "[62, 95, 132]";
        case hxKobuNodeCategory::Generator:
            return "[85, 128, 85]";
        case hxKobuNodeCategory::Modifier:
            return "[62, 132, 132]";
    }
    return "[80, 80, 80]";
}

// Reusing an existing attribute lets repeated initialisation overwrite values in place instead of
// appending duplicate attributes.
pugi::xml_attribute attributeOf(pugi::xml_node element, const char* name) {
    pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? attribute : element.append_attribute(name);
}

}  // namespace

// Indexed by the integer value of the evaluation_mode parameter, which defaults to 0.
const std::vector<std::string>& hxKobuNode::evaluationModeLabels() {
    static const std::vector<std::string> labels = {"Always", "Display", "Render"};
    return labels;
}

// One DataBlock per thread, so workers never share expression state.
hxKobuNode::hxKobuNode()
    : m_blocks(std::make_unique<tbb::enumerable_thread_specific<DataBlock>>()) {}

hxKobuNode::~hxKobuNode() = default;

// ---- Base behaviour of the overridable operations ----------------------------------------------

void hxKobuNode::declareParameters() {}
// Defaults for the hooks subclasses override: validation and per-object setup succeed, and the
// others do nothing.
bool hxKobuNode::validateInputs(bool) {
    return true;
}
void hxKobuNode::buildOutput() {}
void hxKobuNode::endEvaluation() {}
bool hxKobuNode::beginObject() {
    return true;
}
void hxKobuNode::endObject() {}
void hxKobuNode::computeRange(int, int) {}

// Fibres give one element per numVertices entry and particles one per P position; other types, or
// a missing attribute, give 0.
int hxKobuNode::elementCount(const HX::GeoObject& object) const {
    if (object.type() == HX::Fibres) {
        const auto counts = object.findAttribute<std::int32_t>("numVertices");
        return counts ? static_cast<int>(counts->values().size()) : 0;
    }
    if (object.type() == HX::Particles) {
        const auto points = object.findAttribute<Imath::V3f>("P");
        return points ? static_cast<int>(points->values().size()) : 0;
    }
    return 0;
}

void hxKobuNode::collectGroups(const hxKobuData&, std::vector<std::string>&) const {}

// Must come before initialise, which writes the type name into the element and reads inputPorts
// from the traits.
void hxKobuNode::setType(std::string typeName, hxKobuNodeTraits traits) {
    m_typeName = std::move(typeName);
    m_traits = std::move(traits);
}

// ---- Initialisation and names ------------------------------------------------------------------

void hxKobuNode::initialise(const std::shared_ptr<hxKobuGraph>& graph) {
    // Clears any error flag left by an earlier initialisation before parameters are declared
    // again.
    m_graph = graph;
    m_error = false;
    attributeOf(m_element, "type").set_value(m_typeName.c_str());
    attributeOf(m_element, "graph_type").set_value(static_cast<int>(category()));

    // Groups are rebuilt from scratch while parameters are redeclared over their stored elements;
    // the type-named group is begun first, so the subclass's parameters fall into it unless they
    // begin their own.
    m_parameterGroups.clear();
    beginGroup(m_typeName);
    declareParameters();
    // Port n becomes the parameter named input followed by n, with default text -1; for example,
    // port 2 gives input2.
    for (int port = 0; port < m_traits.inputPorts; ++port) {
        declareInputParameter(port);
    }
    declareCommonParameters();
}

void hxKobuNode::declareCommonParameters() {
    const auto graph = m_graph.lock();
    // nextNodeId runs on every declaration, but declare writes its result only when the element
    // holds no value, so an id loaded from the file is kept. Without a graph the default is 0.
    m_idParameter = declare("id", hxKobuParameter::Int,
                            std::to_string(graph ? graph->nextNodeId() : 0), "Id", 0);
    m_idParameter->setHidden(true);

    // The id was declared before this switch, so it lands in whichever group was current after the
    // inputs.
    beginGroup("Common");
    m_groupParameter = declare("group", hxKobuParameter::String, "", "Group", 0);
    m_nodeColorParameter = declare("node_color", hxKobuParameter::Color,
                                   defaultNodeColor(category()), "Custom Node Color", 0);
    m_nodeColorParameter->setHidden(true);
    m_ignoreParameter = declare("ignore", hxKobuParameter::Bool, "false", "Ignore", 0);
    m_ignoreParameter->setHidden(true);
    m_evaluationModeParameter =
        declare("evaluation_mode", hxKobuParameter::Int, "0", "Evaluation", 0);
    m_evaluationModeParameter->setChoices(evaluationModeLabels());
    // Hidden for nodes whose traits say they make output.
    m_evaluationModeParameter->setHidden(m_traits.makesOutput);
}

void hxKobuNode::setName(const std::string& name) {
    // An empty name or the current name is a no-op.
    if (name == m_name || name.empty()) {
        return;
    }
    const pugi::xml_node parent = m_element.parent();
    // pugixml returns the first sibling of that name; only a different element with that name
    // blocks the rename.
    const pugi::xml_node existing = parent.child(name.c_str());
    if (!existing || existing == m_element) {
        m_name = name;
        m_element.set_name(name.c_str());
        return;
    }
    // On a clash both names stay as they were, and the node's error flag is set.
    reportError("hxKobuNode::setName : ERROR - a node named " + name +
                " already exists.  Please try something else.");
}

// ---- Parameters --------------------------------------------------------------------------------

std::shared_ptr<hxKobuParameter> hxKobuNode::declare(const std::string& name, int kind,
                                                     const std::string& defaultValue,
                                                     const std::string& label, int ui) {
    // Reusing the child of that name is what lets a value loaded from the file survive every
    // redeclaration.
    pugi::xml_node element = m_element.child(name.c_str());
    if (!element) {
        element = m_element.append_child(name.c_str());
    }
    // The type is rewritten each time; Input parameters get no ui and no nice label.
    attributeOf(element, "type").set_value(kind);
    if (kind != hxKobuParameter::Input) {
        attributeOf(element, "ui").set_value(ui);
    }
    // Vector-like kinds may store x, y and z attributes instead of a value. For example, a Color
    // stored as x=1 y=0 z=0 keeps those parts and gets no default value string.
    const bool hasVectorParts =
        element.attribute("x") && element.attribute("y") && element.attribute("z");
    const bool isTriple = kind == hxKobuParameter::Vector || kind == hxKobuParameter::Color ||
                          kind == hxKobuParameter::Point;
    if (!element.attribute("value") && !(isTriple && hasVectorParts)) {
        element.append_attribute("value").set_value(defaultValue.c_str());
    }
    if (kind != hxKobuParameter::Input) {
        attributeOf(element, "nice").set_value(label.c_str());
    }

    // weak_from_this is empty unless the node is owned by a shared_ptr, so nodes must be created
    // that way before declaring.
    auto parameter = std::make_shared<hxKobuParameter>(element, weak_from_this());
    auto& declared = m_parameters[name];
    // Declared again (a second initialisation): the new parameter takes the old one's slot.
    parameter->setSlot(declared ? declared->slot() : static_cast<int>(m_parameterSlots.size()));
    // The first declaration appends, so the third new parameter gets slot 2. A redeclaration
    // replaces the old object in the same slot, keeping block.parameter(slot) lookups aligned.
    if (declared) {
        m_parameterSlots[static_cast<std::size_t>(parameter->slot())] = parameter;
    } else {
        m_parameterSlots.push_back(parameter);
    }
    declared = parameter;
    // The check guards against a current group index beyond the group list.
    if (m_currentGroup < m_parameterGroups.size()) {
        m_parameterGroups[m_currentGroup].second.push_back(name);
    }
    return parameter;
}

hxKobuIntParameter hxKobuNode::addIntParameter(const std::string& name, int value,
                                               const std::string& label, int ui) {
    return hxKobuIntParameter(
        declare(name, hxKobuParameter::Int, std::to_string(value), label, ui));
}

hxKobuBoolParameter hxKobuNode::addBoolParameter(const std::string& name, bool value,
                                                 const std::string& label, int ui) {
    // The value is read back and written through setBoolValue, so the element holds the form
    // setBoolValue writes rather than the raw text from the file.
    auto parameter = declare(name, hxKobuParameter::Bool, value ? "true" : "false", label, ui);
    parameter->setBoolValue(parameter->boolValue());
    return hxKobuBoolParameter(parameter);
}

hxKobuFloatParameter hxKobuNode::addFloatParameter(const std::string& name, float value,
                                                   const std::string& label, int ui) {
    return hxKobuFloatParameter(
        declare(name, hxKobuParameter::Float, hxKobuParameter::formatFloat(value), label, ui));
}

hxKobuStringParameter hxKobuNode::addStringParameter(const std::string& name,
                                                     const std::string& value,
                                                     const std::string& label, int ui) {
    return hxKobuStringParameter(declare(name, hxKobuParameter::String, value, label, ui));
}

hxKobuVectorParameter hxKobuNode::addVectorParameter(const std::string& name,
                                                     const Imath::V3f& value,
                                                     const std::string& label, int ui) {
    return hxKobuVectorParameter(
        declare(name, hxKobuParameter::Vector, hxKobuParameter::formatVector(value), label, ui));
}

hxKobuFloatParameter hxKobuNode::addFloatExpressionParameter(const std::string& name,
                                                             const std::string& expression,
                                                             const std::string& label, int ui) {
    // The default is expression text stored verbatim, not a formatted number; the kind is the same
    // as for the plain float parameter.
    return hxKobuFloatParameter(declare(name, hxKobuParameter::Float, expression, label, ui));
}

hxKobuVectorParameter hxKobuNode::addVectorExpressionParameter(const std::string& name,
                                                               const std::string& expression,
                                                               const std::string& label, int ui) {
    return hxKobuVectorParameter(declare(name, hxKobuParameter::Vector, expression, label, ui));
}

hxKobuVectorParameter hxKobuNode::addColorParameter(const std::string& name,
                                                    const Imath::V3f& value,
                                                    const std::string& label, int ui) {
    // Colour and point parameters share the vector wrapper and differ only in the kind stored in
    // the element.
    return hxKobuVectorParameter(
        declare(name, hxKobuParameter::Color, hxKobuParameter::formatVector(value), label, ui));
}

hxKobuVectorParameter hxKobuNode::addPointParameter(const std::string& name,
                                                    const Imath::V3f& value,
                                                    const std::string& label, int ui) {
    return hxKobuVectorParameter(
        declare(name, hxKobuParameter::Point, hxKobuParameter::formatVector(value), label, ui));
}

void hxKobuNode::declareInputParameter(int port) {
    declare("input" + std::to_string(port), hxKobuParameter::Input, "-1", "", 0);
}

void hxKobuNode::beginGroup(const std::string& name) {
    // Re-entering an existing group makes it current again instead of adding a duplicate, so later
    // declarations append to it.
    for (std::size_t i = 0; i < m_parameterGroups.size(); ++i) {
        if (m_parameterGroups[i].first == name) {
            m_currentGroup = i;
            return;
        }
    }
    m_parameterGroups.emplace_back(name, std::vector<std::string>());
    m_currentGroup = m_parameterGroups.size() - 1;
}

std::shared_ptr<hxKobuParameter> hxKobuNode::parameter(const std::string& name) const {
    const auto found = m_parameters.find(name);
    return found == m_parameters.end() ? nullptr : found->second;
}

// Counts every child element, including children from the file that no declaration matched.
int hxKobuNode::parameterCount() const {
    return static_cast<int>(
        std::distance(m_element.children().begin(), m_element.children().end()));
}

std::string hxKobuNode::parameterName(int index) const {
    // Linear walk in document order; an index out of range gives an empty string, as
    // parameterLabel does.
    int i = 0;
    for (pugi::xml_node child : m_element.children()) {
        if (i++ == index) {
            return child.name();
        }
    }
    return "";
}

std::string hxKobuNode::parameterLabel(int index) const {
    int i = 0;
    for (pugi::xml_node child : m_element.children()) {
        if (i++ == index) {
            return child.attribute("nice").value();
        }
    }
    return "";
}

int hxKobuNode::nodeId() const {
    // Reads 0 until declareCommonParameters has run.
    return m_idParameter ? m_idParameter->constantInt() : 0;
}

int hxKobuNode::standardSeed() const {
    const auto graph = m_graph.lock();
    // Wrapping addition of the graph's seed property and the node id; for example, seed 10 and id
    // 3 give 13. Without a graph, only the id is used.
    return kobu::wrappingAdd(graph ? graph->intProperty("seed", 0) : 0, nodeId());
}

// ---- Parameter values outside the parallel loop ----------------------------------------------

bool hxKobuNode::value(const hxKobuBoolParameter& parameter) const {
    return parameter->boolValue();
}

std::string hxKobuNode::value(const hxKobuStringParameter& parameter) const {
    return parameter->stringValue();
}

int hxKobuNode::value(const hxKobuIntParameter& parameter) {
    // All numeric kinds go through evaluateOnce, so any of them may hold an expression; int and
    // float keep only the x component.
    return kobu::saturatingTrunc(evaluateOnce(*parameter).x);
}

float hxKobuNode::value(const hxKobuFloatParameter& parameter) {
    return static_cast<float>(evaluateOnce(*parameter).x);
}

Imath::V3f hxKobuNode::value(const hxKobuVectorParameter& parameter) {
    return Imath::V3f(evaluateOnce(*parameter));
}

Imath::V3d hxKobuNode::evaluateOnce(const hxKobuParameter& parameter) {
    // Without a current object, there is no bound block, so the expression is compiled against the
    // graph variables.
    if (!m_currentObject) {
        return evaluateWithGraphVariables(parameter);
    }
    // The evaluating thread's block has the object's variables bound and the parameter
    // compiled against them, exactly as the workers will.
    DataBlock& block = dataBlock();
    // An empty object has no first element to point the variables at; they read 0.
    if (block.elementCount() > 0) {
        block.setElement(0);
    }
    if (block.vertexCount() > 0) {
        block.setVertex(0);
    }
    // A record that failed to compile is reported with the object's name and reads as zero.
    const ParameterRecord& record = block.parameter(parameter.slot());
    if (!record.isValid()) {
        reportExpressionErrors(parameter,
                               {"it does not compile for object " + m_currentObject->name()});
        return Imath::V3d(0.0);
    }
    return record.vector();
}

Imath::V3d hxKobuNode::evaluateWithGraphVariables(const hxKobuParameter& parameter) {
    // Compiles a fresh expression on every call, with no local variables and with attributes set
    // to their first values. Without a graph, the attribute map stays empty.
    hxKobuAttrVarMap attributes;
    if (const auto graph = m_graph.lock()) {
        if (const auto variables = graph->variablesObject()) {
            bindAttributes(*variables, attributes);
            loadFirstValues(attributes);
        }
    }
    const hxKobuLocalVarMap noLocals;
    hxKobuParameterExpr expression(parameter.expressionText(), noLocals, attributes);
    if (!expression.isValid()) {
        reportExpressionErrors(parameter, expression.errorMessages());
        return Imath::V3d(0.0);
    }
    // Three components are read for every kind; scalar callers keep only x.
    const double* value = expression.evalFP();
    return Imath::V3d(value[0], value[1], value[2]);
}

void hxKobuNode::reportExpressionErrors(const hxKobuParameter& parameter,
                                        const std::vector<std::string>& messages) {
    // Each message becomes a separate error carrying the parameter's label.
    for (const std::string& message : messages) {
        reportError("Error evaluating " + parameter.label() + " parameter - " + message);
    }
}

// ---- Messages ----------------------------------------------------------------------------------

std::string hxKobuNode::composeMessage(const std::string& message) const {
    const auto graph = m_graph.lock();
    // For example, node curl1 in owner hero gives "( curl1 in hero ) text". Without a graph, or
    // without the property, the owner reads None.
    const std::string owner = graph ? graph->stringProperty("graph_owner", "None") : "None";
    return "( " + m_name + " in " + owner + " ) " + message;
}

void hxKobuNode::reportError(const std::string& message) {
    // Sets the node's error flag, which reportGraphError alone does not.
    m_error = true;
    reportGraphError(message);
}

void hxKobuNode::reportGraphError(const std::string& message) const {
    const std::string text = composeMessage(message);
    // When the graph is already destroyed, the message still reaches the log.
    if (const auto graph = m_graph.lock()) {
        graph->reportError(text);
    } else {
        HX::logError(text);
    }
}

void hxKobuNode::reportInfo(const std::string& message) const {
    // Info goes only to the log, never into the graph's error text.
    HX::logInfo(composeMessage(message));
}
