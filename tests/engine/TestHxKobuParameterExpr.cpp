/*
 * Checks how a parameter expression binds its variables, evaluates, decides whether it is constant
 * per element, reports errors and refuses oversized text. Each test fills a local-variable map and
 * an attribute-variable map and builds the expression from text plus both maps. It then reads
 * isValid, evalFP, isElementConstant or errorMessages. Attribute variables are bound at
 * construction but hold a value only once an element is chosen, and a local of the same name takes
 * precedence over an attribute.
 */
#include "engine/hxKobuParameterExpr.h"

#include <gtest/gtest.h>

#include "engine/hxKobuAttrVarType.h"
#include "geo/GeoObject.h"

namespace {

// Holds the two variable maps an expression is compiled against; both start empty, so any name the
// test doesn't add is unbound and fails to compile.
struct Bindings {
    hxKobuLocalVarMap locals;
    hxKobuAttrVarMap attributes;

    // Compiles the text against both maps and records a compile failure without stopping the test.
    // It returns the first three components of evalFP; a scalar result fills all three, as the
    // expectations below rely on.
    Imath::V3d evaluate(const std::string& text) const {
        hxKobuParameterExpr expression(text, locals, attributes);
        EXPECT_TRUE(expression.isValid()) << text;
        const double* v = expression.evalFP();
        return Imath::V3d(v[0], v[1], v[2]);
    }
};

// Int, float, vector and colour attributes become variables but the matrix attribute xf does not.
// loadFirstValues runs before evaluation so each variable holds element 0; otherwise they would
// still read 0, as the next test shows.
TEST(hxKobuParameterExpr, BindsEveryAttributeKindButMatrices) {
    HX::GeoObject object("o", HX::Fibres);
    object.createAttribute<int>("count", 1, HX::Static)->writableValues()[0] = 3;
    object.createAttribute<float>("width", 1, HX::Static)->writableValues()[0] = 0.5f;
    object.createAttribute<Imath::V3f>("dir", 1, HX::Static)->writableValues()[0] =
        Imath::V3f(1, 2, 3);
    object.createAttribute<Imath::C3f>("Cd", 1, HX::Static)->writableValues()[0] =
        Imath::C3f(4, 5, 6);
    object.createAttribute<Imath::M44f>("xf", 1, HX::Static);
    Bindings bindings;
    bindAttributes(object, bindings.attributes);
    loadFirstValues(bindings.attributes);

    EXPECT_EQ(bindings.attributes.count("xf"), 0u);
    // The scalar int 3 shows up in all three components.
    EXPECT_EQ(bindings.evaluate("$count"), Imath::V3d(3, 3, 3));
    // 0.5 * 2 = 1 in every component.
    EXPECT_EQ(bindings.evaluate("$width * 2"), Imath::V3d(1, 1, 1));
    EXPECT_EQ(bindings.evaluate("$dir"), Imath::V3d(1, 2, 3));
    EXPECT_EQ(bindings.evaluate("$Cd"), Imath::V3d(4, 5, 6));
}

TEST(hxKobuParameterExpr, IndexedVariablesFollowSetIndex) {
    const std::vector<float> widths = {1.0f, 2.0f, 3.0f};
    Bindings bindings;
    auto width = std::make_shared<hxKobuAttrVarType<float>>(widths);
    bindings.attributes["width"] = width;
    hxKobuParameterExpr expression("$width * 10", bindings.locals, bindings.attributes);
    ASSERT_TRUE(expression.isValid());
    // Compiling marks the variable as used even before any value is read.
    EXPECT_TRUE(width->isUsed());
    // Binding reads nothing: other threads may be writing the values while a worker binds.
    EXPECT_EQ(expression.evalFP()[0], 0.0);
    // setIndex(0) selects widths[0] = 1, so 1 * 10 = 10; index 2 then gives 3 * 10 = 30 without
    // recompiling.
    width->setIndex(0);
    EXPECT_EQ(expression.evalFP()[0], 10.0);
    width->setIndex(2);
    EXPECT_EQ(expression.evalFP()[0], 30.0);
}

TEST(hxKobuParameterExpr, LocalVariablesHideAttributes) {
    const std::vector<float> widths = {1.0f};
    Bindings bindings;
    bindings.attributes["width"] = std::make_shared<hxKobuAttrVarType<float>>(widths);
    // false makes a scalar local and true below makes a vector one, matching the values each is
    // given.
    auto local = std::make_shared<hxKobuLocalVar>(false);
    local->setValue(9.0);
    bindings.locals["width"] = local;
    // The local's 9 wins over the attribute, which was never loaded or indexed here.
    EXPECT_EQ(bindings.evaluate("$width").x, 9.0);

    auto vectorLocal = std::make_shared<hxKobuLocalVar>(true);
    vectorLocal->setValue(Imath::V3d(1, 2, 3));
    bindings.locals["offset"] = vectorLocal;
    // A scalar added to a vector local applies per component: (1, 2, 3) + 1 = (2, 3, 4).
    EXPECT_EQ(bindings.evaluate("$offset + 1"), Imath::V3d(2, 3, 4));
}

// Constancy follows from the text's makeup, not its value: any variable or rand() makes it
// non-constant even when multiplied by 0. noise of constants stays constant, and text that fails
// to compile reports false.
TEST(hxKobuParameterExpr, ConstancyCountsVariablesAndRandomness) {
    const std::vector<float> widths = {1.0f};
    Bindings bindings;
    bindings.attributes["width"] = std::make_shared<hxKobuAttrVarType<float>>(widths);
    const std::pair<const char*, bool> cases[] = {
        {"1 + 2", true},   {"noise([1, 2, 3])", true}, {"$width", false}, {"$width * 0", false},
        {"rand()", false}, {"1 + rand() * 0", false},  {"1 + ", false}};
    for (const auto& c : cases) {
        const hxKobuParameterExpr expression(c.first, bindings.locals, bindings.attributes);
        EXPECT_EQ(expression.isElementConstant(), c.second) << c.first;
    }
}

// Each failure kind maps to a fixed English first message; only the front of errorMessages is
// compared, so further messages may follow.
TEST(hxKobuParameterExpr, ErrorsBecomeEnglishMessages) {
    const hxKobuLocalVarMap locals;
    const hxKobuAttrVarMap attributes;
    const std::pair<const char*, const char*> cases[] = {
        {"$nothing + 1", "No variable named 'nothing'"},
        {"nosuch(1)", "Function 'nosuch' has no definition"},
        {"noise()", "Too few arguments for function 'noise'"},
        {"1 + * 2", "Syntax error near '1 + * 2'"},
        {"(1 + 2", "Unexpected end of expression"},
    };
    for (const auto& c : cases) {
        const hxKobuParameterExpr expression(c.first, locals, attributes);
        EXPECT_FALSE(expression.isValid()) << c.first;
        const auto messages = expression.errorMessages();
        ASSERT_FALSE(messages.empty()) << c.first;
        EXPECT_EQ(messages.front(), c.second) << c.first;
    }
}

// Texts the library would recurse through too deeply are refused before compiling, right at
// the bounds; a refused expression is invalid and says why.
TEST(hxKobuParameterExpr, SizeAndNestingAreBoundedBeforeCompiling) {
    // Builds "1+1+..." to exactly the given character count, padding with a space when the sum
    // alone would fall one short. For example, 6 gives "1+1+1" plus one space, and the odd 4097
    // needs no padding.
    const auto sum = [](std::size_t characters) {
        std::string text = "1";
        while (text.size() + 2 <= characters) {
            text += "+1";
        }
        return text + std::string(characters - text.size(), ' ');
    };
    // nested(3) gives "(((1)))".
    const auto nested = [](int depth) {
        return std::string(depth, '(') + "1" + std::string(depth, ')');
    };
    struct Case {
        std::string text;
        const char* refusal;  // "" when the text compiles
    };
    // Each pair sits exactly at a limit and one past it. The depth count covers square and round
    // brackets alike, so 64 round pairs inside one square bracket make 65 and are refused. Only
    // the start of the 40001 message is matched.
    const Case cases[] = {
        {sum(hxKobuParameterExpr::kLongestText), ""},
        {sum(hxKobuParameterExpr::kLongestText + 1),
         "The expression has 4097 characters; at most 4096 are accepted"},
        {sum(40001), "The expression has 40001 characters"},
        {nested(hxKobuParameterExpr::kDeepestNesting), ""},
        {nested(hxKobuParameterExpr::kDeepestNesting + 1),
         "The expression nests brackets more than 64 deep"},
        {"[" + nested(hxKobuParameterExpr::kDeepestNesting) + ",0,0]",
         "nests brackets more than 64 deep"},
    };
    const Bindings bindings;
    for (const Case& c : cases) {
        const hxKobuParameterExpr expression(c.text, bindings.locals, bindings.attributes);
        // refusalOf is static and returns an empty text exactly when the text is accepted;
        // !*c.refusal is true for the empty refusal.
        EXPECT_EQ(hxKobuParameterExpr::refusalOf(c.text).empty(), !*c.refusal) << c.text.size();
        if (*c.refusal) {
            EXPECT_FALSE(expression.isValid());
            // A refused text carries only its one refusal message, with no compiler errors after
            // it.
            ASSERT_EQ(expression.errorMessages().size(), 1u);
            EXPECT_NE(expression.errorMessages()[0].find(c.refusal), std::string::npos)
                << expression.errorMessages()[0];
        } else {
            EXPECT_TRUE(expression.isValid()) << c.text.size();
        }
    }
}

}  // namespace
