/*
 * Tests PreviewView's text parsing and the caption text. parseSize reads WIDTHxHEIGHT, parseAxis
 * reads axis names, and previewCaption writes a point count with optional seconds.
 */
#include "preview/PreviewView.h"

#include <gtest/gtest.h>

#include "preview/CloudPreview.h"

namespace {

using preview::PreviewAxis;
using preview::PreviewView;

TEST(PreviewView, SizesWithinTheLimitsAreRead) {
    struct Case {
        const char* text;
        bool accepted;
        int width, height;
    };
    // Each side must lie from 16 to 4096, so 15 and 4097 are refused. Also refused are a capital
    // X, a sign, a missing side, a third part and a number too big for int.
    const Case cases[] = {
        {"960x540", true, 960, 540},    {"16x4096", true, 16, 4096}, {"15x100", false, 0, 0},
        {"100x4097", false, 0, 0},      {"0x0", false, 0, 0},        {"100x", false, 0, 0},
        {"x100", false, 0, 0},          {"-20x100", false, 0, 0},    {"100X100", false, 0, 0},
        {"99999999999x1", false, 0, 0}, {"100x100x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        EXPECT_EQ(PreviewView::parseSize(c.text, width, height), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

TEST(PreviewView, AxisNames) {
    PreviewAxis axis = PreviewAxis::ThreeQuarter;
    EXPECT_TRUE(PreviewView::parseAxis("-z", axis));
    EXPECT_EQ(axis, PreviewAxis::MinusZ);
    EXPECT_TRUE(PreviewView::parseAxis("y", axis));
    EXPECT_EQ(axis, PreviewAxis::PlusY);
    EXPECT_TRUE(PreviewView::parseAxis("three-quarter", axis));
    EXPECT_EQ(axis, PreviewAxis::ThreeQuarter);
    // Names must match exactly: no trailing space, no capital letter, no unknown word. A bare y
    // reads as +y.
    for (const char* refused : {"", "+w", "X", "front", "+x "}) {
        EXPECT_FALSE(PreviewView::parseAxis(refused, axis)) << refused;
    }
}

TEST(PreviewCaption, CountWithSeparatorsAndTime) {
    EXPECT_EQ(preview::previewCaption(0, std::nullopt), "0 points");
    EXPECT_EQ(preview::previewCaption(1, std::nullopt), "1 point");
    // The time follows two spaces and has two decimals, so 12.346 becomes 12.35. A count of 1
    // takes the singular, and thousands are grouped with commas.
    EXPECT_EQ(preview::previewCaption(999, 0.5), "999 points  0.50 s");
    EXPECT_EQ(preview::previewCaption(1000, std::nullopt), "1,000 points");
    EXPECT_EQ(preview::previewCaption(1234567, 12.346), "1,234,567 points  12.35 s");
}

}  // namespace
