#pragma once

#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "engine/hxKobuNode.h"
#include "engine/hxKobuParameterExpr.h"
#include "engine/hxKobuVariables.h"
#include "geo/ScratchVector.h"

/// One parameter as a worker thread sees it: the plain value (Bool, String after ${NAME}
/// expansion) or the thread's own compile of the expression.
///
/// An expression that cannot change between elements is evaluated once when the record is
/// made; `evaluate` then returns the stored value.
class hxKobuNode::ParameterRecord {
public:
    ParameterRecord() = default;
    ParameterRecord(const hxKobuParameter& parameter, const hxKobuLocalVarMap& locals,
                    const hxKobuAttrVarMap& attributes);

    /// The value for the element and vertex set on the block: three components, scalars in
    /// the first. Zeros for a parameter whose expression does not compile.
    const double* evaluate() const;
    double scalar() const { return evaluate()[0]; }
    Imath::V3d vector() const {
        const double* v = evaluate();
        return Imath::V3d(v[0], v[1], v[2]);
    }

    bool boolValue() const { return m_boolValue; }
    const std::string& stringValue() const { return m_stringValue; }
    const std::string& expressionText() const { return m_expressionText; }
    bool isConstant() const { return m_constant; }
    /// False for an expression that does not compile with this block's variables.
    bool isValid() const { return m_valid; }

private:
    std::unique_ptr<hxKobuParameterExpr> m_expression;
    bool m_valid = true;
    bool m_boolValue = false;
    std::string m_stringValue;
    std::string m_expressionText;
    bool m_constant = true;
    double m_constantValue[3] = {0.0, 0.0, 0.0};
};

/// Everything one worker thread needs to compute the current object of a node: the bound
/// variables, the local variables and the parameter records. Made on the thread's first
/// `dataBlock()` call for an object and dropped when the object is done.
class hxKobuNode::DataBlock {
public:
    DataBlock() = default;
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    bool isInitialised() const { return m_initialised; }
    /// Binds the node's current object and compiles the node's parameters for this thread.
    void initialise(hxKobuNode& node);

    HX::GeoObject& object() const { return *m_object; }
    int objectIndex() const { return m_objectIndex; }
    int elementCount() const { return m_elementCount; }
    int vertexCount() const { return m_vertexCount; }

    /// The local variable of that name, created with `isVector` on first request.
    hxKobuLocalVar& localVariable(const std::string& name, bool isVector);
    /// Points every per-element variable at element `index`.
    void setElement(int index);
    /// Points every per-vertex variable at vertex `index`.
    void setVertex(int index);
    /// The record of a parameter of the node. Look records up once per range, not per
    /// element.
    template <typename Value>
    const ParameterRecord& parameter(const hxKobuParameterHandle<Value>& handle) const {
        return parameter(handle->slot());
    }
    /// The record of the parameter in `slot`.
    const ParameterRecord& parameter(int slot) const {
        return m_parameters[static_cast<std::size_t>(slot)];
    }

private:
    void sortVariablesByLength();

    bool m_initialised = false;
    HX::GeoObject::Ptr m_object;
    int m_objectIndex = -1;
    int m_elementCount = 1;
    int m_vertexCount = 1;
    hxKobuAttrVarMap m_attributeVariables;
    std::vector<hxKobuAttrVar*> m_elementVariables;
    std::vector<hxKobuAttrVar*> m_vertexVariables;
    hxKobuLocalVarMap m_localVariables;
    /// One record per declared parameter, by slot.
    HX::ScratchVector<ParameterRecord> m_parameters;
};
