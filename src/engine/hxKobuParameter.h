#pragma once

#include <memory>
#include <string>
#include <vector>

#include <ImathVec.h>
#include <KSeExpr/Expression.h>
#include <pugixml.hpp>

class hxKobuNode;

/// One setting of a node, backed by a child element of the node's XML element.
///
/// Int, Float, Vector, Color, Point and Input parameters hold an expression text; Bool and
/// String parameters hold plain values. The parameter owns a variable-free compile of its
/// expression for `constantValue`; per-element evaluation uses per-thread compiles made by
/// the node. Used from the evaluating thread only.
class hxKobuParameter {
public:
    enum Kind : int {
        Int = 1,
        Bool = 2,
        Float = 3,
        String = 4,
        Vector = 5,
        Color = 6,
        Point = 7,
        Input = 8
    };
    /// UI hints.
    enum Ui : int { Plain = 0, FileName = 1, ObjectSelection = 4 };

    /// Reads name, label, kind, hint and value from `element`.
    hxKobuParameter(pugi::xml_node element, std::weak_ptr<hxKobuNode> owner);
    ~hxKobuParameter();

    const std::string& name() const { return m_name; }
    const std::string& label() const { return m_label; }
    int kind() const { return m_kind; }
    int ui() const { return m_ui; }
    pugi::xml_node element() const { return m_element; }
    std::shared_ptr<hxKobuNode> owner() const { return m_owner.lock(); }

    /// Whether the value is an expression text (every kind but Bool and String).
    bool isExpressionKind() const { return m_kind != Bool && m_kind != String; }
    static bool isExpressionKind(int kind) { return kind != Bool && kind != String; }

    bool isReady() const { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }
    bool isExpressionValid() const { return m_expressionValid; }

    bool boolValue() const { return m_boolValue; }
    void setBoolValue(bool value);
    /// The string value with every ${NAME} replaced by the environment variable NAME.
    std::string stringValue() const;
    /// The string value as stored.
    const std::string& rawStringValue() const { return m_stringValue; }
    void setStringValue(const std::string& value);
    const std::string& expressionText() const { return m_expressionText; }
    /// Stores the text (and writes it to "value" when that exists) and compiles it.
    void setExpressionText(const std::string& text);

    /// The expression evaluated with no variable bound; scalar kinds use `x`.
    Imath::V3d constantValue() const;
    /// The first component, truncated toward zero and saturated to the int range.
    int constantInt() const;
    float constantFloat() const { return static_cast<float>(constantValue().x); }

    /// The parameter's position among its node's declared parameters: its record's index in a
    /// worker's block.
    int slot() const { return m_slot; }
    void setSlot(int slot) { m_slot = slot; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    void setDisplayRange(float minimum, float maximum);
    float displayMinimum() const { return m_displayMinimum; }
    float displayMaximum() const { return m_displayMaximum; }
    void setChoices(std::vector<std::string> labels) { m_choices = std::move(labels); }
    const std::vector<std::string>& choices() const { return m_choices; }

    /// A float written with six significant digits in the general notation (0.5, 1, 1e+06).
    static std::string formatFloat(float value);
    /// Three floats written "[x, y, z]".
    static std::string formatVector(const Imath::V3f& value);

private:
    void writeValue(const std::string& text);

    pugi::xml_node m_element;
    std::string m_name;
    std::string m_label;
    int m_kind = 0;
    int m_ui = 0;
    bool m_ready = false;
    bool m_expressionValid = false;
    bool m_boolValue = false;
    std::weak_ptr<hxKobuNode> m_owner;
    std::string m_stringValue;
    std::string m_expressionText;
    bool m_hidden = false;
    int m_slot = -1;
    std::unique_ptr<KSeExpr::Expression> m_expression;
    float m_displayMinimum = 0.0f;
    float m_displayMaximum = 10.0f;
    std::vector<std::string> m_choices;
};
