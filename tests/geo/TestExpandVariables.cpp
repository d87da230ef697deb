/*
 * Checks expandVariables against the environment: each "${NAME}" whose variable is set becomes its
 * value, while unset names, empty or spaced braces, an unclosed brace and a bare "$NAME" stay as
 * written. In "$${KOBU_TEST_SHOT}}" only the braced reference is replaced, leaving the leading
 * dollar and trailing brace.
 */
#include "geo/ExpandVariables.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(ExpandVariables, ReplacesDefinedReferencesAndKeepsTheRest) {
    ::setenv("KOBU_TEST_ROOT", "/shows/abc", 1);
    ::setenv("KOBU_TEST_SHOT", "sh_010", 1);
    ::unsetenv("KOBU_TEST_UNSET");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain/path.exr", "plain/path.exr"},
        {"${KOBU_TEST_ROOT}/tex.exr", "/shows/abc/tex.exr"},
        {"${KOBU_TEST_ROOT}/${KOBU_TEST_SHOT}/${KOBU_TEST_SHOT}", "/shows/abc/sh_010/sh_010"},
        {"${KOBU_TEST_UNSET}/x", "${KOBU_TEST_UNSET}/x"},
        {"$KOBU_TEST_ROOT and ${} and ${KOBU TEST_ROOT}",
         "$KOBU_TEST_ROOT and ${} and ${KOBU TEST_ROOT}"},
        {"${KOBU_TEST_ROOT", "${KOBU_TEST_ROOT"},
        {"$${KOBU_TEST_SHOT}}", "$sh_010}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HX::expandVariables(c.text), c.expected) << c.text;
    }
}

TEST(ExpandVariables, ValuesAreNotExpandedAgain) {
    ::setenv("KOBU_TEST_INDIRECT", "${KOBU_TEST_ROOT}", 1);
    ::setenv("KOBU_TEST_ROOT", "/root", 1);
    // KOBU_TEST_ROOT is set before expansion, so a second pass over the value would have produced
    // "/root" instead.
    EXPECT_EQ(HX::expandVariables("${KOBU_TEST_INDIRECT}"), "${KOBU_TEST_ROOT}");
}

}  // namespace
