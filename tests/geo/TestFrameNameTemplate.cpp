/*
 * Checks FrameNameTemplate, which parses a printf-style file name with at most one integer
 * conversion and formats a frame number into it. Accepted formats are compared with snprintf
 * itself over extreme frames, refused ones by the text their problem message quotes. Further tests
 * pin the 2047-character limit on fields and on finished names, and how a double time becomes an
 * int frame.
 */
#include "geo/FrameNameTemplate.h"

#include <climits>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// The C library's own result is the reference; 256 bytes hold every format below at every listed
// frame.
std::string printfReference(const char* format, int frame) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, frame);
    return buffer;
}

TEST(FrameNameTemplate, FormatsLikePrintf) {
    const char* const formats[] = {
        "%d",    "f.%04d.ply", "%-5d|", "%+d", "% d",  "%05.3d", "%.0d",   "%i",
        "%+06d", "%-+6d",      "% 04d", "%3d", "%.5d", "%-08d|", "%0-8d|", "a%%b.%04d.c%%"};
    // INT_MIN and INT_MAX test the widest digit runs and the sign, for example INT_MIN prints as
    // 11 characters.
    const int frames[] = {0, 7, -7, 12345, -12345, INT_MIN, INT_MAX};
    for (const char* format : formats) {
        std::string problem;
        const auto name = HX::FrameNameTemplate::parse(format, problem);
        ASSERT_TRUE(name) << format << ": " << problem;
        EXPECT_TRUE(name->hasConversion()) << format;
        for (const int frame : frames) {
            EXPECT_EQ(name->format(frame), printfReference(format, frame))
                << format << " at " << frame;
        }
    }
}

TEST(FrameNameTemplate, ANameWithoutConversionIsTheSameAtEveryFrame) {
    std::string problem;
    const auto plain = HX::FrameNameTemplate::parse("dir/100%%.ply", problem);
    ASSERT_TRUE(plain) << problem;
    EXPECT_FALSE(plain->hasConversion());
    EXPECT_EQ(plain->format(3), "dir/100%.ply");
    EXPECT_EQ(plain->format(-8), "dir/100%.ply");
}

TEST(FrameNameTemplate, RefusesAnythingButOneIntegerConversion) {
    struct Case {
        const char* name;
        const char* named;  // what the refusal must quote
    };
    // Each refusal quotes the specifier from its percent sign through the first character that
    // cannot be accepted, so "%5.3f" is quoted whole but "%ld" only up to the l.
    const Case cases[] = {
        {"out.%s.ply", "\"%s\""},
        {"out.%n.ply", "\"%n\""},
        {"out.%x.ply", "\"%x\""},
        {"out.%ld.ply", "\"%l\""},
        {"out.%*d.ply", "\"%*\""},
        {"out.%#d.ply", "\"%#\""},
        {"out.%5.3f.ply", "\"%5.3f\""},
        {"out.%", "\"%\""},
        {"%d.%d.ply", "more than one"},
        {"%04d.%s", "more than one"},
        {"%2048d", "more than 2047"},
        {"%.2048d", "more than 2047"},
        {"%99999999999999999999d", "more than 2047"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(HX::FrameNameTemplate::parse(c.name, problem)) << c.name;
        EXPECT_NE(problem.find(c.named), std::string::npos) << c.name << ": " << problem;
    }
}

TEST(FrameNameTemplate, TheWidestFieldIsAccepted) {
    std::string problem;
    // 2047 is the widest accepted field; frame -5 is padded to exactly that width, its sign
    // included.
    const auto name = HX::FrameNameTemplate::parse("%2047d", problem);
    ASSERT_TRUE(name) << problem;
    EXPECT_EQ(name->format(-5).size(), 2047u);
}

TEST(FrameNameTemplate, BoundedNamesRefuseMoreThan2047Characters) {
    std::string problem;
    // 2043 letters plus the four digits of "%04d" make 2047 characters at frame 12; frame 12345
    // needs five digits, giving 2048, which boundedName refuses and reports.
    const auto justFits = HX::FrameNameTemplate::parse(std::string(2043, 'a') + "%04d", problem);
    ASSERT_TRUE(justFits) << problem;
    EXPECT_EQ(justFits->boundedName(12, problem)->size(), 2047u);
    EXPECT_FALSE(justFits->boundedName(12345, problem)) << "one digit more no longer fits";
    EXPECT_NE(problem.find("2048"), std::string::npos) << problem;
}

TEST(FrameNameTemplate, FrameNumbersTruncateTowardZero) {
    using HX::FrameNameTemplate;
    EXPECT_EQ(FrameNameTemplate::frameNumber(7.9), 7);
    EXPECT_EQ(FrameNameTemplate::frameNumber(-1.5), -1);
    EXPECT_EQ(FrameNameTemplate::frameNumber(-0.5), 0);
    // Rounded to single precision first: 16777217 is not a float, 16777216 is.
    EXPECT_EQ(FrameNameTemplate::frameNumber(16777217.0), 16777216);
    // NaN, infinity and values beyond the int range, such as -1e10 and 3e9, give no frame.
    const double unusable[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -1e10, 3e9};
    for (const double value : unusable) {
        EXPECT_FALSE(FrameNameTemplate::frameNumber(value)) << value;
    }
}

}  // namespace
