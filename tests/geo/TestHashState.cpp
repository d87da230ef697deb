/*
 * Checks the two-word hash state: a default state starts at zero, each step mixes a byte range
 * into both 64-bit words, and text() renders them. The expected digests are fixed published
 * values, so any change to the mixing shows up here.
 */
#include "geo/HashState.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Starts from the default all-zero state and applies a single step over the whole string.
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
    // The case text is streamed into each failure message so a mismatch names its input.
    for (const Case& c : cases) {
        const HX::HashState state = hashOfText(c.text);
        EXPECT_EQ(state.h1, c.h1) << c.text;
        EXPECT_EQ(state.h2, c.h2) << c.text;
    }
}

// The verification value of the published test suite of the hash family: hash the keys
// {}, {0}, {0,1}, ..., {0..254} with seeds 256, 255, ..., 2 (a state of two equal words),
// concatenate the 16-byte digests, hash that with seed 0, and read the first four bytes.
TEST(HashState, ReproducesTheReferenceVerificationValue) {
    std::vector<unsigned char> key(256);
    std::vector<unsigned char> digests(256 * 16);
    // Iteration i hashes the first i key bytes with both words set to 256 - i, so i = 3 hashes {0,
    // 1, 2} with both words 253. The byte written at key[i] is first read in the next iteration.
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<unsigned char>(i);
        HX::HashState state{static_cast<std::uint64_t>(256 - i),
                            static_cast<std::uint64_t>(256 - i)};
        state.step(key.data(), static_cast<std::size_t>(i));
        // Each 16-byte digest is h1's bytes followed by h2's, in host memory order.
        std::memcpy(&digests[i * 16], &state.h1, 8);
        std::memcpy(&digests[i * 16 + 8], &state.h2, 8);
    }
    HX::HashState final;
    final.step(digests.data(), digests.size());
    std::uint32_t verification;
    // Takes the first four bytes of h1 as they lie in memory, not a shifted value.
    std::memcpy(&verification, &final.h1, 4);
    EXPECT_EQ(verification, 0x6384BA69u);
}

TEST(HashState, StepsChainAndTextIsTwoPaddedWords) {
    const HX::HashState once = hashOfText("abc");
    HX::HashState chained = once;
    chained.step("def", 3);
    // Stepping "def" onto the state for "abc" must differ from hashing "abcdef" from zero, yet it
    // must repeat exactly from the same starting state.
    EXPECT_NE(chained.text(), hashOfText("abcdef").text()) << "a step is not a concatenation";
    HX::HashState again = once;
    again.step("def", 3);
    EXPECT_EQ(again.text(), chained.text());

    // Each word prints as 16 lowercase hex digits, zero-padded, h1 first, so text() always has 32
    // characters.
    const HX::HashState small{0x1, 0xabcdef};
    EXPECT_EQ(small.text(),
              "0000000000000001"
              "0000000000abcdef");
    EXPECT_EQ(once.text().size(), 32u);
}

}  // namespace
