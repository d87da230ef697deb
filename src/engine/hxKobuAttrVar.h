#pragma once

#include <cstddef>

#include <KSeExpr/Expression.h>

/// An expression variable bound to the values of one geometry attribute.
///
/// Every attribute variable is vector-valued: scalars are repeated in the three components.
/// It refers to the attribute's value array itself, never a copy, and holds the entry chosen
/// by `setIndex` (entry 0 when bound). Owned by one thread's variable set.
class hxKobuAttrVar : public KSeExpr::ExprVarRef {
public:
    hxKobuAttrVar() : KSeExpr::ExprVarRef(KSeExpr::ExprType().FP(3).Varying()) {}

    /// Number of entries of the bound data.
    virtual std::size_t length() const = 0;
    /// Makes entry `index` the value; `index` must be below `length()`.
    virtual void setIndex(std::size_t index) = 0;

    void eval(double* result) override {
        result[0] = m_value[0];
        result[1] = m_value[1];
        result[2] = m_value[2];
    }
    void eval(const char** result) override { *result = nullptr; }

    /// Whether an expression resolved this variable; the others need no index updates.
    bool isUsed() const { return m_used; }
    void markUsed() { m_used = true; }

protected:
    double m_value[3] = {0.0, 0.0, 0.0};

private:
    bool m_used = false;
};
