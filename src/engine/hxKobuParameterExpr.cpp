/*
 * Adapts the expression library to node parameters. The constructor checks the text with
 * `refusalOf` before the library sees it, and `resolveVar` finds each name in the local map first,
 * then in the attribute map, marking attribute variables as used. `errorMessages` reports either
 * the refusal or the library's collected errors, each turned into an English sentence by
 * `errorText`. The variable maps are held by reference, so they must outlive the expression.
 */
#include "engine/hxKobuParameterExpr.h"

#include <boost/format.hpp>

namespace {

// A missing id becomes an empty string, so every %N% placeholder still gets an argument;
// boost::format throws when it is fed too few arguments.
std::string argument(const std::vector<std::string>& ids, std::size_t i) {
    return i < ids.size() ? ids[i] : std::string();
}

// The library keeps its English texts in its user-interface module only; these are the
// same sentences, filled with the error's arguments.
std::string errorText(const KSeExpr::Expression::Error& error) {
    const auto& ids = error.ids;
    using boost::format;
    // Codes without a case of their own fall through to the "Unknown error" sentence.
    switch (error.error) {
        case KSeExpr::None:
            return "No error";
        case KSeExpr::ExpectedStringOrFloatAnyD:
            return "Expected String or Float[d]";
        case KSeExpr::ExpectedFloatAnyD:
            return "Expected Float[d]";
        case KSeExpr::ExpectedFloatD:
            // For ids[0] = "3" this yields "Expected Float[3]".
            return (format("Expected Float[%1%]") % argument(ids, 0)).str();
        case KSeExpr::TypeMismatch12:
            return (format("Type mismatch, first: '%1%'; second: '%2%'") % argument(ids, 0) %
                    argument(ids, 1))
                .str();
        case KSeExpr::ExpectedFloatOrFloat3:
            return "Expected Float or Float[3]";
        case KSeExpr::ArgumentTypeMismatch:
            return (format("Expected '%1%' for argument, got '%2%'") % argument(ids, 0) %
                    argument(ids, 1))
                .str();
        case KSeExpr::WrongNumberOfArguments:
            return "Wrong number of arguments, should be 1 to 7";
        case KSeExpr::WrongNumberOfArgumentsMultiple3Plus1:
            return "Wrong number of arguments, should be multiple of 3 plus 1";
        case KSeExpr::WrongNumberOfArguments1Plus:
            return "Wrong number of arguments, should be 1 or more";
        case KSeExpr::FirstArgumentNotString:
            return "First argument must be a string";
        case KSeExpr::IncompleteFormatSpecifier:
            return "Incomplete format specifier";
        case KSeExpr::UndeclaredVariable:
            return (format("No variable named '%1%'") % argument(ids, 0)).str();
        case KSeExpr::UndeclaredFunction:
            return (format("Function '%1%' has no definition") % argument(ids, 0)).str();
        case KSeExpr::BadAssignmentOperator:
            return (format("Assignment operation has bad type: %1%") % argument(ids, 0)).str();
        case KSeExpr::ConditionalTypesNotCompatible:
            return "Types of conditional are not compatible";
        case KSeExpr::InconsistentDefinition:
            return (format("Variable '%1%' defined in conditionals inconsistently") %
                    argument(ids, 0))
                .str();
        case KSeExpr::FunctionTooFewArguments:
            return (format("Too few arguments for function '%1%'") % argument(ids, 0)).str();
        case KSeExpr::FunctionTooManyArguments:
            return (format("Too many arguments for function '%1%'") % argument(ids, 0)).str();
        case KSeExpr::ExpressionIncompatibleTypes:
            return (format(
                        "Expression generated type '%1%', incompatible with desired type '%2%'") %
                    argument(ids, 0) % argument(ids, 1))
                .str();
        case KSeExpr::SyntaxError:
            return (format("Syntax error near '%1%'") % argument(ids, 0)).str();
        case KSeExpr::UnexpectedEndOfExpression:
            return "Unexpected end of expression";
        case KSeExpr::UnexpectedEndOfFormatString:
            return "Unexpected end of format string";
        case KSeExpr::InvalidFormatString:
            return "Invalid format string, only %v or %f is allowed";
        case KSeExpr::WrongNumberOfArgumentsForFormatString:
            return "Wrong number of arguments for format string";
        case KSeExpr::Unknown:
        default:
            // The first id, when there is one, is appended so an unmapped error still carries a
            // detail.
            return (format("Unknown error: %1%") % argument(ids, 0)).str();
    }
}

}  // namespace

// The base starts with an empty text and a three-component desired type; the real text is set only
// once `refusalOf` has passed it.
hxKobuParameterExpr::hxKobuParameterExpr(const std::string& text, const hxKobuLocalVarMap& locals,
                                         const hxKobuAttrVarMap& attributes)
    : KSeExpr::Expression("", KSeExpr::ExprType().FP(3)),
      m_locals(locals),
      m_attributes(attributes),
      m_refusal(refusalOf(text)) {
    // A refused text leaves the expression empty, which the library finds invalid.
    if (m_refusal.empty()) {
        setExpr(text);
    }
}

// Why `text` is not handed to the library, or "" when it may be. The library parses and
// evaluates recursively, a level per term or bracket: an expression of some 20,000 terms
// overflows the stack of a worker thread, so size and nesting are bounded before compiling.
std::string hxKobuParameterExpr::refusalOf(const std::string& text) {
    // The size counts bytes, so a text of 4097 characters gives "The expression has 4097
    // characters; at most 4096 are accepted".
    if (text.size() > kLongestText) {
        return "The expression has " + std::to_string(text.size()) + " characters; at most " +
               std::to_string(kLongestText) + " are accepted";
    }
    // All three bracket kinds share one counter, and brackets inside string literals count too.
    int depth = 0;
    for (const char c : text) {
        depth += (c == '(' || c == '[' || c == '{')   ? 1
                 : (c == ')' || c == ']' || c == '}') ? -1
                                                      : 0;
        // Sixty-four opening brackets in a row pass, and the sixty-fifth triggers the refusal.
        if (depth > kDeepestNesting) {
            return "The expression nests brackets more than " + std::to_string(kDeepestNesting) +
                   " deep";
        }
    }
    return "";
}

KSeExpr::ExprVarRef* hxKobuParameterExpr::resolveVar(const std::string& name) const {
    // A local variable hides an attribute variable with the same name.
    const auto local = m_locals.find(name);
    if (local != m_locals.end()) {
        return local->second.get();
    }
    const auto attribute = m_attributes.find(name);
    if (attribute != m_attributes.end()) {
        // Only attribute lookups are marked as used; local variables are not.
        attribute->second->markUsed();
        return attribute->second.get();
    }
    // An unknown name gives null, and the library then reports it as an undeclared variable.
    return nullptr;
}

bool hxKobuParameterExpr::isElementConstant() const {
    // `rand` is excluded even though the library counts it as constant, because it gives a new
    // value for each element.
    return isValid() && isConstant() && !usesFunc("rand");
}

std::vector<std::string> hxKobuParameterExpr::errorMessages() const {
    // A refused text was never compiled, so the refusal is its only message.
    if (!m_refusal.empty()) {
        return {m_refusal};
    }
    isValid();  // errors are collected while the expression is prepared
    std::vector<std::string> messages;
    // The sentences follow the order in which the library recorded its errors.
    for (const auto& error : getErrors()) {
        messages.push_back(errorText(error));
    }
    return messages;
}
