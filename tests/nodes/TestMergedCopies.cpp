/*
 * Checks MergedCopies::fits, which says whether copying one three-vertex fibre many times keeps
 * every attribute within the int range, and explains in text why not.
 */
#include "nodes/instance/MergedCopies.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryBuilders.h"

using kobu::instance::MergedCopies;

// Sizes are checked before anything is allocated: the copies are never read here, only
// counted.
TEST(MergedCopies, RefusesArraysPastTheIntRange) {
    const auto fibre =
        kobu_test::FibresBuilder("three").fibre({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}).build();
    // As plain copies, 715827883 × 3 vertices = 2147483649, one past 2147483647. As instances,
    // 2^31 copies need one value each.
    const struct {
        std::size_t copies;
        bool asInstances;
        const char* problem;
    } cases[] = {
        {1000, false, ""},
        {715827883, false, "would need 2147483649 values in one attribute, more than 2147483647"},
        {std::size_t(1) << 31, true, "would need 2147483648 values in one attribute"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const bool fits = MergedCopies(*fibre, nullptr, c.copies).fits(c.asInstances, problem);
        EXPECT_EQ(fits, *c.problem == '\0') << c.copies;
        // An empty expected problem is found at position 0 of any string, so the fitting case
        // checks only the returned flag.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}
