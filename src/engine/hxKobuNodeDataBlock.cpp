/*
 * Builds the per-thread view a worker uses while a node computes one object.
 * `DataBlock::initialise` takes the node's current object and counts its elements and vertices. It
 * binds the object's attributes, and those of the graph variables object when there is one, as
 * expression variables, and creates the type's local variables. It then compiles one
 * ParameterRecord per parameter slot against those maps. `sortVariablesByLength` splits the used
 * variables into per-element and per-vertex lists, which `setElement` and `setVertex` point at the
 * element and vertex being computed.
 */
#include "engine/hxKobuNodeDataBlock.h"

hxKobuNode::ParameterRecord::ParameterRecord(const hxKobuParameter& parameter,
                                             const hxKobuLocalVarMap& locals,
                                             const hxKobuAttrVarMap& attributes)
    : m_boolValue(parameter.boolValue()),
      m_stringValue(parameter.stringValue()),
      m_expressionText(parameter.expressionText()) {
    // Non-expression kinds keep only the plain values copied above; with m_constant still true and
    // a zero value, `evaluate` returns zeros for them.
    if (!parameter.isExpressionKind()) {
        return;
    }
    m_expression = std::make_unique<hxKobuParameterExpr>(m_expressionText, locals, attributes);
    // A failed compile also leaves m_constant true and the zero value, so `evaluate` yields zeros
    // instead of reaching a null expression.
    if (!m_expression->isValid()) {
        m_expression.reset();
        m_valid = false;
        return;
    }
    // An element-constant expression is evaluated once here and its compile freed, so each later
    // `evaluate` only returns the stored array.
    m_constant = m_expression->isElementConstant();
    if (m_constant) {
        const double* value = m_expression->evalFP();
        std::copy(value, value + 3, m_constantValue);
        m_expression.reset();
    }
}

const double* hxKobuNode::ParameterRecord::evaluate() const {
    return m_constant ? m_constantValue : m_expression->evalFP();
}

void hxKobuNode::DataBlock::initialise(hxKobuNode& node) {
    m_object = node.m_currentObject;
    m_objectIndex = node.m_currentObjectIndex;

    const auto points = m_object->findAttribute<Imath::V3f>("P");
    const auto fibres = m_object->findAttribute<std::int32_t>("numVertices");
    // Missing attributes count as one: an object without "P" has one vertex, and a non-particle
    // object without "numVertices" has one element.
    const int pointCount = points ? static_cast<int>(points->values().size()) : 1;
    m_vertexCount = pointCount;
    // Particles treat each point as an element; other objects treat each "numVertices" entry, one
    // per fibre, as an element.
    if (m_object->type() == HX::Particles) {
        m_elementCount = pointCount;
    } else {
        m_elementCount = fibres ? static_cast<int>(fibres->values().size()) : 1;
    }

    bindAttributes(*m_object, m_attributeVariables);
    if (node.m_variablesObject) {
        bindAttributes(*node.m_variablesObject, m_attributeVariables);
    }
    for (const std::string& name : node.m_traits.localVariables) {
        localVariable(name, false);
    }

    // Records are built in slot order so that `parameter(slot)` indexes them directly; the locals
    // must already exist because expressions resolve names against m_localVariables.
    m_parameters.clear();
    m_parameters.reserve(node.m_parameterSlots.size());
    for (const auto& parameter : node.m_parameterSlots) {
        m_parameters.emplace_back(*parameter, m_localVariables, m_attributeVariables);
    }
    // Sorting comes after compiling because only compiling marks variables as used.
    sortVariablesByLength();
    m_initialised = true;
}

void hxKobuNode::DataBlock::sortVariablesByLength() {
    // Only variables an expression resolved need to follow the element; the others keep
    // whatever they hold, which nothing reads. A used variable of any other length (a value
    // per object) holds its first value throughout.
    for (const auto& entry : m_attributeVariables) {
        hxKobuAttrVar* variable = entry.second.get();
        if (!variable->isUsed()) {
            continue;
        }
        // Example: with 10 fibres of 5 vertices each, a used 10-long attribute follows the
        // element, a 50-long one follows the vertex, and a 1-long one stays at index 0. For
        // particles the two counts are equal, so the element branch wins and `setVertex` never
        // moves such a variable.
        const auto length = static_cast<int>(variable->length());
        if (length == m_elementCount) {
            m_elementVariables.push_back(variable);
        } else if (length == m_vertexCount) {
            m_vertexVariables.push_back(variable);
        } else if (length > 0) {
            variable->setIndex(0);
        }
    }
}

// The first request creates the variable with `isVector`; later requests return it as made,
// whatever `isVector` they pass.
hxKobuLocalVar& hxKobuNode::DataBlock::localVariable(const std::string& name, bool isVector) {
    auto& variable = m_localVariables[name];
    if (!variable) {
        variable = HX::makeScratchShared<hxKobuLocalVar>(isVector);
    }
    return *variable;
}

void hxKobuNode::DataBlock::setElement(int index) {
    for (hxKobuAttrVar* variable : m_elementVariables) {
        variable->setIndex(static_cast<std::size_t>(index));
    }
}

void hxKobuNode::DataBlock::setVertex(int index) {
    for (hxKobuAttrVar* variable : m_vertexVariables) {
        variable->setIndex(static_cast<std::size_t>(index));
    }
}
