#include "image/ExrHeaderSizes.h"

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Little-endian bytes of a 32-bit integer.
std::string int32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {char(bits & 0xff), char(bits >> 8 & 0xff), char(bits >> 16 & 0xff),
            char(bits >> 24 & 0xff)};
}

std::string preamble(std::int32_t flags) {
    return int32(20000630) + int32(2 | flags);
}

// An attribute declaring `size` bytes and holding `value`.
std::string attribute(const std::string& name, std::int32_t size, const std::string& value) {
    return name + '\0' + "string" + '\0' + int32(size) + value;
}

const std::int32_t kMultiPart = 0x1000;
const std::string kEnd(1, '\0');

struct SizeCase {
    const char* what;
    std::string bytes;
    /// The expected problem; empty where the file passes.
    std::string problem;
};

TEST(ExrHeaderSizes, RefusesEveryAttributeLargerThanTheRestOfTheFile) {
    const SizeCase cases[] = {
        {"sizes that fit", preamble(0) + attribute("a", 3, "abc") + attribute("b", 0, "") + kEnd,
         ""},
        // 8 bytes of preamble, "a\0string\0" and the size: 21 bytes read, 1 left.
        {"one byte too many", preamble(0) + attribute("a", 2, "x"),
         "the header attribute \"a\" declares 2 bytes, where 1 are left in the file"},
        {"a size the file cannot hold", preamble(0) + attribute("capDate", 1148215651, "2000"),
         "the header attribute \"capDate\" declares 1148215651 bytes, where 4 are left in the "
         "file"},
        {"a negative size", preamble(0) + attribute("a", -1, "abcd") + kEnd,
         "the header attribute \"a\" declares -1 bytes, where 5 are left in the file"},
        {"the second part of a multi-part file",
         preamble(kMultiPart) + attribute("a", 1, "x") + kEnd + attribute("b", 9, "yy") + kEnd,
         "the header attribute \"b\" declares 9 bytes, where 3 are left in the file"},
        {"multi-part headers ended by an empty one",
         preamble(kMultiPart) + attribute("a", 1, "x") + kEnd + attribute("b", 1, "y") + kEnd +
             kEnd + attribute("c", 99, ""),
         ""},
        // Past a single part's header lie offsets and pixels, not attributes.
        {"pixel data after a single header",
         preamble(0) + attribute("a", 1, "x") + kEnd + attribute("c", 99, ""), ""},
        {"no magic number", int32(1) + int32(2) + attribute("a", 99, ""), ""},
        {"a name without its end", preamble(0) + std::string(300, 'n'), ""},
        {"a size cut short", preamble(0) + "a" + kEnd + "string" + kEnd + "\xff\xff", ""},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream file(c.bytes);
        EXPECT_EQ(HX::checkExrHeaderSizes(file, c.bytes.size()), c.problem);
    }
}

}  // namespace
