#pragma once

#include <string>
#include <vector>

#include <KSeExpr/Expression.h>

#include "engine/hxKobuVariables.h"

/// A parameter's expression bound to one variable set: names resolve among the local
/// variables first, then among the attribute variables.
///
/// Texts longer than `kLongestText` or nesting brackets deeper than `kDeepestNesting` are
/// refused: the expression is invalid and `errorMessages` says why.
///
/// Always vector-valued (scalar results are promoted to three components). Not shareable
/// between threads: evaluation writes interpreter state, so every thread owns its own.
class hxKobuParameterExpr : public KSeExpr::Expression {
public:
    /// Longer texts are refused before compiling (the expression is then invalid).
    static constexpr std::size_t kLongestText = 4096;
    /// Texts nesting brackets deeper than this are refused before compiling.
    static constexpr int kDeepestNesting = 64;

    /// The maps must outlive the expression.
    hxKobuParameterExpr(const std::string& text, const hxKobuLocalVarMap& locals,
                        const hxKobuAttrVarMap& attributes);

    /// Why `text` must not be compiled (too long, or nested too deep), or "" when it may be.
    /// Anything that compiles outside texts checks this first: the library recurses once per
    /// term or bracket and an over-large text overflows the stack.
    static std::string refusalOf(const std::string& text);

    KSeExpr::ExprVarRef* resolveVar(const std::string& name) const override;

    /// True when the value cannot change between elements: no variable and no random
    /// function. The library calls `rand()` constant too, which it is not per element.
    bool isElementConstant() const;

    /// One English sentence per error the library found in this expression.
    std::vector<std::string> errorMessages() const;

private:
    const hxKobuLocalVarMap& m_locals;
    const hxKobuAttrVarMap& m_attributes;
    /// Why the text was refused before compiling, or "".
    std::string m_refusal;
};
