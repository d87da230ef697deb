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

// An attribute of type `type` declaring `size` bytes and holding `value`.
std::string attribute(const std::string& name, std::int32_t size, const std::string& value,
                      const std::string& type = "string") {
    return name + '\0' + type + '\0' + int32(size) + value;
}

// A channel list's entry: its name, pixel type, linearity, reserved bytes and sampling.
std::string channel(const std::string& name) {
    return name + '\0' + int32(1) + std::string(4, '\0') + int32(1) + int32(1);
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

// The library reads most values by what their type holds, not by their declared size; a walk
// by declared sizes must keep in step with it, or it misses what the library reads next (a fuzz
// input's channel list ran on past its size, and the library read 1.8 GB for a text the walk
// never saw).
TEST(ExrHeaderSizes, KeepsInStepWithValuesReadByTheirType) {
    const std::string channels = channel("A") + channel("B") + kEnd;
    const std::string huge = attribute("hidden", 1869181971, "");
    const SizeCase cases[] = {
        {"a channel list as long as it declares",
         preamble(0) + attribute("channels", 37, channels, "chlist") + attribute("a", 1, "x") +
             kEnd,
         ""},
        {"a channel list running on past its size",
         preamble(0) + attribute("channels", 18, channels + huge, "chlist") + kEnd,
         "the header attribute \"channels\" declares 18 bytes for a channel list that runs on "
         "past them"},
        {"a channel list ending before its size",
         preamble(0) + attribute("channels", 40, channels + "xyz", "chlist") + kEnd,
         "the header attribute \"channels\" declares 40 bytes for a channel list of 37 bytes"},
        {"a fixed-size value declaring another size",
         preamble(0) + attribute("dataWindow", 20, std::string(20, '\0'), "box2i") + kEnd,
         "the header attribute \"dataWindow\" declares 20 bytes for a value of type \"box2i\" of "
         "16 bytes"},
        {"a preview as large as it declares",
         preamble(0) +
             attribute("preview", 24, int32(2) + int32(2) + std::string(16, 'p'), "preview") + kEnd,
         ""},
        {"a preview larger than it declares",
         preamble(0) +
             attribute("preview", 24, int32(1000) + int32(1000) + std::string(16, 'p'), "preview") +
             kEnd,
         "the header attribute \"preview\" declares 24 bytes for a preview of 4000008 bytes"},
        {"a list of texts running on past its size",
         preamble(0) +
             attribute("names", 8, int32(1) + "a" + int32(9) + "bcdefghijk", "stringvector") + kEnd,
         "the header attribute \"names\" declares 8 bytes for a list of texts that runs on past "
         "them"},
        {"a list of floats with a partial float",
         preamble(0) + attribute("weights", 6, "abcdef", "floatvector") + kEnd,
         "the header attribute \"weights\" declares 6 bytes for a list of 4-byte floats"},
        // The library reads an ID manifest's 8-byte size, then 4 bytes less than declared for
        // the rest: 4 bytes past the declared size.
        {"what follows an ID manifest",
         preamble(0) + attribute("ids", 6, "0123456789", "idmanifest") + huge,
         "the header attribute \"hidden\" declares 1869181971 bytes, where 0 are left in the "
         "file"},
        {"an ID manifest read past the end of the file",
         preamble(0) + attribute("ids", 6, "012345", "idmanifest"),
         "the header attribute \"ids\" is read as 10 bytes, where 6 are left in the file"},
        {"an ID manifest too short for its size",
         preamble(0) + attribute("ids", 2, "01", "idmanifest") + kEnd,
         "the header attribute \"ids\" declares 2 bytes for an ID manifest"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream file(c.bytes);
        EXPECT_EQ(HX::checkExrHeaderSizes(file, c.bytes.size()), c.problem);
    }
}

}  // namespace
