/*
 * Keeps a node setting in step with its XML element. The constructor reads name, label, kind, hint
 * and value, and each setter updates the member and writes the "value" attribute back when that
 * attribute exists. Expression kinds compile their text into an owned three-component expression,
 * which `constantValue` evaluates with no variable bound.
 */
#include "engine/hxKobuParameter.h"

#include <sstream>

#include "engine/SafeArithmetic.h"
#include "engine/hxKobuParameterExpr.h"
#include "geo/ExpandVariables.h"

hxKobuParameter::hxKobuParameter(pugi::xml_node element, std::weak_ptr<hxKobuNode> owner)
    : m_element(element),
      m_name(element.name()),
      m_label(element.attribute("nice").value()),
      m_kind(element.attribute("type").as_int()),
      m_ui(element.attribute("ui").as_int()),
      m_owner(std::move(owner)) {
    const pugi::xml_attribute value = element.attribute("value");
    switch (m_kind) {
        case Int:
        case Float:
            setExpressionText(value.value());
            break;
        case Vector:
        case Color:
        case Point:
            // Older files store the three components as "x", "y" and "z".
            if (!value && element.attribute("x") && element.attribute("y") &&
                element.attribute("z")) {
                // Attributes x="1", y="0" and z="2" become "[1, 0, 2]"; "value" is added so later
                // writes find it.
                const std::string text = std::string("[") + element.attribute("x").value() + ", " +
                                         element.attribute("y").value() + ", " +
                                         element.attribute("z").value() + "]";
                m_element.append_attribute("value").set_value(text.c_str());
                setExpressionText(text);
            } else {
                setExpressionText(value.value());
            }
            break;
        case Bool:
            // An absent or unreadable value reads as false.
            m_boolValue = value.as_bool(false);
            break;
        case Input:
            // Input parameters keep the plain text and also compile it as an expression.
            m_stringValue = value.value();
            setExpressionText(value.value());
            break;
        case String:
        default:
            m_stringValue = value.value();
            break;
    }
    m_ready = true;
}

hxKobuParameter::~hxKobuParameter() = default;

void hxKobuParameter::writeValue(const std::string& text) {
    pugi::xml_attribute value = m_element.attribute("value");
    // No attribute is ever created here, so an element without "value" changes only in memory.
    if (value) {
        value.set_value(text.c_str());
    }
}

void hxKobuParameter::setBoolValue(bool value) {
    m_boolValue = value;
    writeValue(value ? "true" : "false");
}

std::string hxKobuParameter::stringValue() const {
    // Expansion happens on every read; the stored text keeps its ${NAME} references.
    return HX::expandVariables(m_stringValue);
}

void hxKobuParameter::setStringValue(const std::string& value) {
    m_stringValue = value;
    writeValue(value);
    // Only Input parameters recompile on a string change; String parameters just store the text.
    if (m_kind == Input) {
        setExpressionText(value);
    }
}

void hxKobuParameter::setExpressionText(const std::string& text) {
    writeValue(text);
    m_expressionText = text;
    // A refused text stays uncompiled: the node reports why when it checks its expressions.
    const bool refused = !hxKobuParameterExpr::refusalOf(text).empty();
    // A refused text compiles as an empty one, so `m_expression` is never null after this call,
    // while `m_expressionValid` stays false.
    m_expression =
        std::make_unique<KSeExpr::Expression>(refused ? "" : text, KSeExpr::ExprType().FP(3));
    m_expressionValid = !refused && m_expression->isValid();
    if (m_expressionValid) {
        m_expression->evalFP();
    }
}

Imath::V3d hxKobuParameter::constantValue() const {
    // A missing or invalid expression reads as the zero vector.
    if (!m_expression || !m_expressionValid) {
        return Imath::V3d(0.0);
    }
    const double* value = m_expression->evalFP();
    return Imath::V3d(value[0], value[1], value[2]);
}

int hxKobuParameter::constantInt() const {
    // A value of 2.9 gives 2 and -2.9 gives -2.
    return kobu::saturatingTrunc(constantValue().x);
}

void hxKobuParameter::setDisplayRange(float minimum, float maximum) {
    m_displayMinimum = minimum;
    m_displayMaximum = maximum;
}

std::string hxKobuParameter::formatFloat(float value) {
    std::ostringstream text;
    // The stream's default formatting uses six significant digits, so 0.1f prints "0.1".
    text << value;
    return text.str();
}

std::string hxKobuParameter::formatVector(const Imath::V3f& value) {
    // The vector (1, 0.5, 0) is written as "[1, 0.5, 0]".
    return "[" + formatFloat(value.x) + ", " + formatFloat(value.y) + ", " + formatFloat(value.z) +
           "]";
}
