/*
 * Checks that duplicateName returns a free name unchanged and otherwise appends "_duplicate" and
 * the lowest free number, counting from zero and asking the caller's predicate which names are
 * taken.
 */
#include "nodes/merge/DuplicateName.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(DuplicateName, NumbersClashesFromZero) {
    struct Case {
        std::set<std::string> taken;
        const char* name;
        const char* unique;
    };
    // A gap at 0 is filled before 2 is used, and a taken suffixed name never blocks the bare name.
    const Case cases[] = {
        {{}, "body", "body"},
        {{"body"}, "body", "body_duplicate0"},
        {{"body", "body_duplicate0"}, "body", "body_duplicate1"},
        {{"body", "body_duplicate1"}, "body", "body_duplicate0"},
        {{"body_duplicate0"}, "body", "body"},
    };
    for (const Case& c : cases) {
        const auto isTaken = [&](const std::string& n) { return c.taken.count(n) != 0; };
        EXPECT_EQ(kobu::merge::duplicateName(c.name, isTaken), c.unique);
    }
}

}  // namespace
