/*
 * Checks matchesWildcard against a table of pattern and name pairs. Here ? stands for exactly one
 * character and * for any run of characters, including none. A match must cover the whole name,
 * and case counts.
 */
#include "nodes/import/WildcardPattern.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardPattern, MatchesWholeNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The row of a's against *a*a*a*a*b has no b, so it must fail however the stars split the
    // name. "fur*" against "Fur1" shows that matching is case-sensitive.
    const Case cases[] = {
        {"body?", "body1", true},
        {"body?", "body", false},
        {"body?", "body12", false},
        {"*Shape", "Shape", true},
        {"*Shape", "bodyShape", true},
        {"*Shape", "bodyShapes", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"fur*", "Fur1", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"?", "", false},
        {"**x", "x", true},
        {"a?c", "abc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kobu::import::matchesWildcard(c.pattern, c.name), c.matches)
            << c.pattern << " vs " << c.name;
    }
}

}  // namespace
