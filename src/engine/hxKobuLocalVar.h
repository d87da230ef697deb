#pragma once

#include <ImathVec.h>
#include <KSeExpr/Expression.h>

/// A variable whose value the node sets itself before evaluating (for example the position
/// along a fibre). Scalar or vector-valued, fixed at creation.
class hxKobuLocalVar : public KSeExpr::ExprVarRef {
public:
    explicit hxKobuLocalVar(bool isVector)
        : KSeExpr::ExprVarRef(KSeExpr::ExprType().FP(isVector ? 3 : 1).Varying()),
          m_isVector(isVector) {}

    bool isVector() const { return m_isVector; }
    void setValue(double value) { m_value = Imath::V3d(value); }
    void setValue(const Imath::V3d& value) { m_value = value; }
    const Imath::V3d& value() const { return m_value; }

    void eval(double* result) override {
        result[0] = m_value.x;
        if (m_isVector) {
            result[1] = m_value.y;
            result[2] = m_value.z;
        }
    }
    void eval(const char** result) override { *result = nullptr; }

private:
    bool m_isVector;
    Imath::V3d m_value{0.0, 0.0, 0.0};
};
