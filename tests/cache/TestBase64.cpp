/*
 * Checks the Base64 encoder and decoder: fixed pairs decode and encode with "=" padding, decoding
 * stops at padding or any character outside the alphabet but keeps the bytes already completed,
 * and every byte value round-trips.
 */
#include "cache/Base64.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

TEST(Base64, EncodesAndDecodesWithPadding) {
    // Inputs of 0, 1, 2 and 3 bytes get two, one or no "=" signs, and the last case carries the
    // zero and 0xff bytes.
    const Base64Case cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"<kobu />", "PGtvYnUgLz4="},
        {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HX::base64Encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(HX::base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodingStopsAtFirstPaddingOrForeignCharacter) {
    // "TWE" is 18 bits, which makes two whole bytes; the 2 spare bits are dropped.
    const Base64Case cases[] = {
        {"Ma", "TWE=TWFu"},  // a stray "=" in the middle ends the text
        {"Man", "TWFu=TWFu"},
        {"Man", "TWFu\nTWFu"},  // line breaks are not part of the alphabet
        {"Man", "TWFu*TWFu"},
        {"", "=TWFu"},
        {"Ma", "TWE"},  // unpadded tail: the completed bytes
        {"", "T"},      // six bits make no byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HX::base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    // Lengths 253 to 256 leave remainders 1, 2, 0 and 1 modulo 3, so every padding case is
    // covered.
    for (std::size_t length = bytes.size() - 3; length <= bytes.size(); ++length) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(HX::base64Decode(HX::base64Encode(part)), part) << length;
    }
}

}  // namespace
