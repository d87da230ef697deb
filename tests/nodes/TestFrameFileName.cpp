/*
 * Tests FrameFileName, whose parse accepts a pattern with at most one printf-style integer
 * conversion, and whose format writes a frame number into it following the C rules for flags,
 * width and precision. Other conversions, unfinished conversions and results of 2048 characters or
 * more are refused with an error naming the problem. frameNumber turns a time value into an int
 * frame, or into nothing when the value is out of range.
 */
#include "nodes/reference/FrameFileName.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using kobu::reference::FrameFileName;

TEST(FrameFileName, FormatsLikeTheCIntegerConversion) {
    struct Case {
        const char* pattern;
        int frame;
        const char* path;
    };
    // "%%" yields a literal percent sign, a width narrower than the digits never truncates, and
    // precision 0 with frame 0 prints no digits.
    const Case cases[] = {
        {"shot.%04d.fur", 12, "shot.0012.fur"},
        {"dir/a.%03d.fur", 7, "dir/a.007.fur"},
        {"dir/a.%03d.fur", -1, "dir/a.-01.fur"},  // the sign counts toward the width
        {"a.%d.fur", -123, "a.-123.fur"},
        {"a.%i.fur", 5, "a.5.fur"},
        {"a.%4d.fur", 7, "a.   7.fur"},
        {"a.%-4d.fur", 7, "a.7   .fur"},
        {"a.%-04d.fur", 7, "a.7   .fur"},  // left alignment overrides zero padding
        {"a.%+d.fur", 7, "a.+7.fur"},
        {"a.% d.fur", 7, "a. 7.fur"},
        {"a.% +d.fur", 7, "a.+7.fur"},
        {"a.%+05d.fur", 7, "a.+0007.fur"},
        {"a.%.3d.fur", 7, "a.007.fur"},
        {"a.%06.3d.fur", -7, "a.  -007.fur"},  // a precision turns zero padding off
        {"a.%.0d.fur", 0, "a..fur"},
        {"a.%2d.fur", 12345, "a.12345.fur"},
        {"a.%d.fur", std::numeric_limits<int>::min(), "a.-2147483648.fur"},
        {"100%%.%02d", 3, "100%.03"},
        {"plain.fur", 9, "plain.fur"},
        {"%%d", 9, "%d"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        // parse and format both return an empty result on failure and put the reason in error.
        const auto name = FrameFileName::parse(c.pattern, error);
        ASSERT_TRUE(name) << c.pattern << ": " << error;
        const auto path = name->format(c.frame, error);
        ASSERT_TRUE(path) << c.pattern << ": " << error;
        EXPECT_EQ(*path, c.path) << c.pattern << " at frame " << c.frame;
    }
}

TEST(FrameFileName, RefusesEveryOtherConversion) {
    // Length modifiers, "*" widths, the "#" and "'" flags, positional arguments and an unfinished
    // "%" are all refused, as is a second conversion.
    const char* const refused[] = {
        "a.%04d.%04d.fur",  // two conversions
        "a.%s.fur",        "a.%f.fur",  "a.%n.fur",  "a.%x.fur",   "a.%ld.fur",
        "a.%*d.fur",       "a.%#d.fur", "a.%'d.fur", "a.%1$d.fur",
        "a.fur%",  // ends inside a conversion
        "a.%04",
    };
    for (const char* pattern : refused) {
        std::string error;
        EXPECT_FALSE(FrameFileName::parse(pattern, error)) << pattern;
        // Each error quotes the refused pattern.
        EXPECT_NE(error.find(pattern), std::string::npos) << error;
    }
}

TEST(FrameFileName, RefusesNamesLongerThan2047Characters) {
    std::string error;
    // 2043 characters and four digits make 2047, the longest accepted result, while frame 12345
    // adds a fifth digit and reaches 2048.
    const auto justFits = FrameFileName::parse(std::string(2043, 'a') + "%04d", error);
    ASSERT_TRUE(justFits);
    EXPECT_EQ(justFits->format(12, error)->size(), 2047u);
    EXPECT_FALSE(justFits->format(12345, error)) << "one digit more no longer fits";
    EXPECT_NE(error.find("2048"), std::string::npos) << error;

    // A huge width is refused when formatting, without building a huge string first.
    const auto wide = FrameFileName::parse("%99999999999999999999d", error);
    ASSERT_TRUE(wide);
    // The width overflows any int, yet parse accepts it; only format refuses it.
    EXPECT_FALSE(wide->format(1, error));
}

TEST(FrameFileName, FrameNumbersTruncateTowardZero) {
    // Truncation goes toward zero, so −1.5 gives −1 and −0.5 gives 0.
    EXPECT_EQ(FrameFileName::frameNumber(7.9), 7);
    EXPECT_EQ(FrameFileName::frameNumber(-1.5), -1);
    EXPECT_EQ(FrameFileName::frameNumber(-0.5), 0);
    // Rounded to single precision first: 16777217 is not a float, 16777216 is.
    EXPECT_EQ(FrameFileName::frameNumber(16777217.0), 16777216);
    // NaN, infinity and values beyond the int range, such as −1e10 and 3e9, give no frame number.
    const double unusable[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -1e10, 3e9};
    for (const double value : unusable) {
        EXPECT_FALSE(FrameFileName::frameNumber(value)) << value;
    }
}

}  // namespace
