#include "engine/hxKobuNode.h"

#include "engine/hxKobuGraph.h"
#include "engine/hxKobuNodeDataBlock.h"
#include "geo/Log.h"

namespace {

std::string defaultNodeColor(int category) {
    switch (category) {
        case 2: return "[62, 95, 132]";
        case 3: return "[85, 128, 85]";
        case 4: return "[62, 132, 132]";
        default: return "[80, 80, 80]";
    }
}

pugi::xml_attribute attributeOf(pugi::xml_node element, const char* name) {
    pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? attribute : element.append_attribute(name);
}

}  // namespace

const std::vector<std::string>& hxKobuNode::evaluationModeLabels() {
    static const std::vector<std::string> labels = {"Always", "Display", "Render"};
    return labels;
}

hxKobuNode::hxKobuNode() : m_blocks(std::make_unique<tbb::enumerable_thread_specific<DataBlock>>()) {}

hxKobuNode::~hxKobuNode() = default;

// ---- Base behaviour of the overridable operations ----------------------------------------------

bool hxKobuNode::skipsVariableBinding(int) const { return false; }
bool hxKobuNode::validateInputs(bool) { return true; }
void hxKobuNode::endEvaluation() {}
bool hxKobuNode::beginObject() { return true; }
void hxKobuNode::endObject() {}
void hxKobuNode::computeRange(int, int) {}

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
std::string hxKobuNode::typeName() const { return "base"; }
int hxKobuNode::category() const { return 4; }
void hxKobuNode::declareParameters() {}

void hxKobuNode::inputLimits(int& required, int& ports, bool& createsOutput) const {
    required = 0;
    ports = 0;
    createsOutput = false;
}

bool hxKobuNode::acceptsObjectType(int) const { return true; }
bool hxKobuNode::offersEvaluationMode(const std::vector<std::string>&) const { return true; }
std::string hxKobuNode::inputLabel(int port) const { return port == 0 ? "Input" : ""; }
std::vector<std::string> hxKobuNode::localVariableNames() const { return {}; }

// ---- Initialisation and names ------------------------------------------------------------------

void hxKobuNode::initialise(const std::shared_ptr<hxKobuGraph>& graph) {
    m_graph = graph;
    m_error = false;
    attributeOf(m_element, "type").set_value(typeName().c_str());
    attributeOf(m_element, "graph_type").set_value(category());

    m_parameterGroups.clear();
    beginGroup(typeName());
    declareParameters();

    int required = 0;
    int ports = 0;
    bool creates = false;
    inputLimits(required, ports, creates);
    for (int port = 0; port < ports; ++port) {
        addInputParameter(port);
    }
    declareCommonParameters();
}

void hxKobuNode::declareCommonParameters() {
    const auto graph = m_graph.lock();
    m_idParameter = addIntParameter("id", graph ? graph->nextNodeId() : 0, "Id");
    m_idParameter->setHidden(true);

    beginGroup("Common");
    m_groupParameter = addStringParameter("group", "", "Group");
    m_nodeColorParameter = declare("node_color", hxKobuParameter::Color, defaultNodeColor(category()),
                                   "Custom Node Color", 0);
    m_nodeColorParameter->setHidden(true);
    m_ignoreParameter = addBoolParameter("ignore", false, "Ignore");
    m_ignoreParameter->setHidden(true);
    m_evaluationModeParameter = addIntParameter("evaluation_mode", 0, "Evaluation");
    m_evaluationModeParameter->setChoices(evaluationModeLabels());
    m_evaluationModeParameter->setHidden(!offersEvaluationMode(evaluationModeLabels()) || createsOutput());
}

void hxKobuNode::setName(const std::string& name) {
    if (name == m_name || name.empty()) {
        return;
    }
    const pugi::xml_node parent = m_element.parent();
    const pugi::xml_node existing = parent.child(name.c_str());
    if (!existing || existing == m_element) {
        m_name = name;
        m_element.set_name(name.c_str());
        return;
    }
    reportError("hxKobuNode::setName : ERROR - a node named " + name +
                " already exists.  Please try something else.");
}

// ---- Parameters --------------------------------------------------------------------------------

std::shared_ptr<hxKobuParameter> hxKobuNode::declare(const std::string& name, int kind,
                                                     const std::string& defaultValue,
                                                     const std::string& label, int ui) {
    pugi::xml_node element = m_element.child(name.c_str());
    if (!element) {
        element = m_element.append_child(name.c_str());
    }
    attributeOf(element, "type").set_value(kind);
    if (kind != hxKobuParameter::Input) {
        attributeOf(element, "ui").set_value(ui);
    }
    const bool hasVectorParts = element.attribute("x") && element.attribute("y") && element.attribute("z");
    const bool isTriple = kind == hxKobuParameter::Vector || kind == hxKobuParameter::Color ||
                          kind == hxKobuParameter::Point;
    if (!element.attribute("value") && !(isTriple && hasVectorParts)) {
        element.append_attribute("value").set_value(defaultValue.c_str());
    }
    if (kind != hxKobuParameter::Input) {
        attributeOf(element, "nice").set_value(label.c_str());
    }

    auto parameter = std::make_shared<hxKobuParameter>(element, weak_from_this());
    m_parameters[name] = parameter;
    if (m_currentGroup < m_parameterGroups.size()) {
        m_parameterGroups[m_currentGroup].second.push_back(name);
    }
    return parameter;
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addIntParameter(const std::string& name, int value,
                                                             const std::string& label, int ui) {
    return declare(name, hxKobuParameter::Int, std::to_string(value), label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addBoolParameter(const std::string& name, bool value,
                                                              const std::string& label, int ui) {
    auto parameter = declare(name, hxKobuParameter::Bool, value ? "true" : "false", label, ui);
    parameter->setBoolValue(parameter->boolValue());
    return parameter;
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addFloatParameter(const std::string& name, float value,
                                                               const std::string& label, int ui) {
    return declare(name, hxKobuParameter::Float, hxKobuParameter::formatFloat(value), label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addStringParameter(const std::string& name,
                                                                const std::string& value,
                                                                const std::string& label, int ui) {
    return declare(name, hxKobuParameter::String, value, label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addVectorParameter(const std::string& name,
                                                                const Imath::V3f& value,
                                                                const std::string& label, int ui) {
    return declare(name, hxKobuParameter::Vector, hxKobuParameter::formatVector(value), label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addColorParameter(const std::string& name,
                                                               const Imath::V3f& value,
                                                               const std::string& label, int ui) {
    return declare(name, hxKobuParameter::Color, hxKobuParameter::formatVector(value), label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addPointParameter(const std::string& name,
                                                               const Imath::V3f& value,
                                                               const std::string& label, int ui) {
    return declare(name, hxKobuParameter::Point, hxKobuParameter::formatVector(value), label, ui);
}

std::shared_ptr<hxKobuParameter> hxKobuNode::addInputParameter(int port) {
    return declare("input" + std::to_string(port), hxKobuParameter::Input, "-1", "", 0);
}

void hxKobuNode::beginGroup(const std::string& name) {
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

int hxKobuNode::parameterCount() const {
    return static_cast<int>(std::distance(m_element.children().begin(), m_element.children().end()));
}

std::string hxKobuNode::parameterName(int index) const {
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

int hxKobuNode::nodeId() const { return m_idParameter ? m_idParameter->constantInt() : 0; }

int hxKobuNode::standardSeed() const {
    const auto graph = m_graph.lock();
    return (graph ? graph->intProperty("seed", 0) : 0) + nodeId();
}

// ---- Messages ----------------------------------------------------------------------------------

std::string hxKobuNode::composeMessage(const std::string& message) const {
    const auto graph = m_graph.lock();
    const std::string owner = graph ? graph->stringProperty("graph_owner", "None") : "None";
    return "( " + m_name + " in " + owner + " ) " + message;
}

void hxKobuNode::reportError(const std::string& message) {
    m_error = true;
    const std::string text = composeMessage(message);
    if (const auto graph = m_graph.lock()) {
        graph->reportError(text);
    } else {
        HX::logError(text);
    }
}

void hxKobuNode::reportInfo(const std::string& message) const { HX::logInfo(composeMessage(message)); }
