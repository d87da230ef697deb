#include "geo/HashState.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

HX::HashState hashOfText(const std::string& text) {
    HX::HashState state;
    state.step(text.data(), text.size());
    return state;
}

TEST(HashState, ZeroStateWithOneStepMatchesPublishedValues) {
    struct Case {
        const char* text;
        std::uint64_t h1, h2;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"The quick brown fox jumps over the lazy dog", 0xe34bbc7bbc071b6cULL,
         0x7a433ca9c49a9347ULL},
    };
    for (const Case& c : cases) {
        const HX::HashState state = hashOfText(c.text);
        EXPECT_EQ(state.h1, c.h1) << c.text;
        EXPECT_EQ(state.h2, c.h2) << c.text;
    }
}

}  // namespace
