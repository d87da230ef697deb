#include "geo/ElementRandom.h"

#include <cstring>

#include <gtest/gtest.h>
#include <xxhash.h>

namespace {

// The stream worked out from its definition with plain 32-bit arithmetic.
struct HandStream {
    std::uint32_t state;
    HandStream(std::int32_t key, std::int32_t seed) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(key & 0xff),
                                        static_cast<unsigned char>((key >> 8) & 0xff),
                                        static_cast<unsigned char>((key >> 16) & 0xff),
                                        static_cast<unsigned char>((key >> 24) & 0xff)};
        const std::uint64_t seed64 = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed));
        const auto h32 = static_cast<std::uint32_t>(XXH64(bytes, 4, seed64));
        state = (h32 * 0xA5A573A5u) ^ 0x5A5A5A5Au;
    }
    float next() {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t bits = 0x3f800000u | (state & 0x7fffffu);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f - 1.0f;
    }
};

TEST(ElementRandom, DrawsFollowTheHashedSeedAndTheLinearCongruence) {
    const std::int32_t keys[] = {0, 1, 42, -7, 2147483647};
    const std::int32_t seeds[] = {0, 3, -1, -123456};
    for (const std::int32_t key : keys) {
        for (const std::int32_t seed : seeds) {
            Imath::Rand32 stream = HX::elementRandom(key, seed);
            HandStream hand(key, seed);
            for (int draw = 0; draw < 5; ++draw) {
                ASSERT_EQ(stream.nextf(), hand.next()) << key << " " << seed << " " << draw;
            }
        }
    }
}

TEST(ElementRandom, KnownFirstDrawAndSignExtendedSeed) {
    // XXH64 of the four zero bytes with seed 0 is 0x3aefa6fd5cf2deb4; its low word seeds the
    // stream: state = 0x5cf2deb4 * 0xa5a573a5 ^ 0x5a5a5a5a, then one step of the congruence.
    std::uint32_t state = (0x5cf2deb4u * 0xA5A573A5u) ^ 0x5A5A5A5Au;
    state = state * 1664525u + 1013904223u;
    const float expected = static_cast<float>(state & 0x7fffffu) / 8388608.0f;
    EXPECT_FLOAT_EQ(HX::elementRandom(0, 0).nextf(), expected);

    // A negative seed is sign-extended, not zero-extended, before hashing.
    const unsigned char zero[4] = {0, 0, 0, 0};
    const auto h32 = static_cast<std::uint32_t>(XXH64(zero, 4, 0xffffffffffffffffULL));
    EXPECT_EQ(HX::elementRandom(0, -1).nexti(), Imath::Rand32(h32).nexti());
}

}  // namespace
