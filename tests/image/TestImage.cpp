/*
 * Tests HX::Image against fixture files. Every pixel of each format and layout is compared with a
 * formula for its source value. Each kind of bad file must leave the image unloaded and log a
 * fixed sequence of error lines. Windows beyond the memory cap must be refused, environment
 * references in paths expanded, and nearest sampling must wrap coordinates into the window.
 * Expected pixels come from small functions of absolute (x, y), so one loop serves every layout.
 * Expected errors are captured by a LogCapture that lives around each construction.
 */
#include "image/Image.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "geo/MemoryBudget.h"

namespace {

using HX::Image;
using HX::test::imageFixture;
using HX::test::LogCapture;
using Pixel = Image::Pixel;

// The all-zero pixel. An unloaded image samples as this, and so do pixels outside an EXR file's
// data window.
const Pixel kNone(0.0f, 0.0f, 0.0f, 0.0f);

// The pixels of the fixtures, as make-fixtures.sh wrote them.
Pixel eightBitSource(int x, int y) {
    // Channels are 8-bit values scaled to 0..1. For example, pixel (1, 1) is (70, 120, 190, 105) /
    // 255.
    return Pixel(10 + 60 * x, 20 + 100 * y, 250 - 40 * x - 20 * y, 255 - 50 * x - 100 * y) / 255.0f;
}

// The RGB TIFF has no alpha channel, and its pixels are expected with alpha 0, not 1.
Pixel eightBitWithoutAlpha(int x, int y) {
    Pixel pixel = eightBitSource(x, y);
    pixel.a = 0.0f;
    return pixel;
}

// Evaluated at absolute file coordinates, so offset.exr's first pixel (10, 20) expects (10.5,
// 20.25, 1.375, 0.75).
Pixel exrSource(int x, int y) {
    return Pixel(x + 0.5f, y + 0.25f, 0.125f * (x + 1), 0.75f);
}

/// The EXR source inside `dataWindow`, nothing outside it.
std::function<Pixel(int, int)> exrSourceWithin(const Imath::Box2i& dataWindow) {
    // The box is captured by value, so the returned function does not depend on the caller's
    // argument. Imath's point intersection includes both corners.
    return [dataWindow](int x, int y) {
        return dataWindow.intersects(Imath::V2i(x, y)) ? exrSource(x, y) : kNone;
    };
}

// Corners are inclusive, as in Imath, so box(0, 0, 3, 1) covers 4 x 2 pixels.
Imath::Box2i box(int xMin, int yMin, int xMax, int yMax) {
    return Imath::Box2i(Imath::V2i(xMin, yMin), Imath::V2i(xMax, yMax));
}

// Checks channel by channel so a failure names the channel. The 1e-6 tolerance absorbs the
// rounding of the division by 255.
void expectPixelNear(const Pixel& actual, const Pixel& expected, const std::string& where) {
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(actual[channel], expected[channel], 1e-6f) << where << " channel " << channel;
    }
}

// The window is where the image is expected to lie, which for EXR files is the display window and
// may differ from the data window. `expected` is given absolute coordinates.
struct ReadCase {
    const char* file;
    Imath::Box2i window;
    std::function<Pixel(int, int)> expected;
};

TEST(Image, ReadsEveryPixelOfEachFormatAndLayout) {
    // In the last two cases the window is the display window. data-overhang's data window reaches
    // past it on both axes (x up to 5, y from -1), and only the overlap is expected to hold the
    // source pixels.
    const ReadCase cases[] = {
        {"rgba.png", box(0, 0, 3, 1), eightBitSource},
        {"rgb8.tif", box(0, 0, 3, 1), eightBitWithoutAlpha},
        {"rgba8.tif", box(0, 0, 3, 1), eightBitSource},
        {"rgba8-planar.tif", box(0, 0, 3, 1), eightBitSource},
        {"rgba8-planar-lzw.tif", box(0, 0, 3, 1), eightBitSource},
        {"rgbaf32.tif", box(0, 0, 3, 1), eightBitSource},
        {"rgba.exr", box(0, 0, 3, 1), exrSource},
        {"offset.exr", box(10, 20, 13, 21), exrSource},
        {"data-window.exr", box(0, 0, 3, 3), exrSourceWithin(box(1, 1, 2, 2))},
        {"data-overhang.exr", box(0, 0, 3, 3), exrSourceWithin(box(2, -1, 5, 1))},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = imageFixture(c.file);
        const Image image(path);
        ASSERT_TRUE(image.loaded());
        EXPECT_EQ(image.window(), c.window);
        EXPECT_EQ(image.path().string(), path);
        // The modification time must equal the filesystem's, because ImageCache compares the two
        // to decide whether to re-read a file.
        EXPECT_EQ(image.modificationTime(), boost::filesystem::last_write_time(path));
        for (int y = c.window.min.y; y <= c.window.max.y; ++y) {
            // row() takes an absolute y and returns a row starting at window().min.x, hence the
            // index x - min.x.
            const Pixel* row = image.row(y);
            ASSERT_NE(row, nullptr);
            for (int x = c.window.min.x; x <= c.window.max.x; ++x) {
                expectPixelNear(row[x - c.window.min.x], c.expected(x, y),
                                "(" + std::to_string(x) + ", " + std::to_string(y) + ")");
            }
        }
        // Rows just outside the window give null rather than a clamped row.
        EXPECT_EQ(image.row(c.window.min.y - 1), nullptr);
        EXPECT_EQ(image.row(c.window.max.y + 1), nullptr);
    }
}

// The log must hold exactly libraryMessages + messages.size() error lines. Only ours are compared
// word for word, after skipping the library's.
struct FailureCase {
    const char* file;
    /// Lines the decoding library reports first; their wording is the library's own.
    std::size_t libraryMessages;
    /// Our messages after them, in order, with %1% standing for the path.
    std::vector<std::string> messages;
};

// Replaces only the first "%1%", and each message in the table holds one.
std::string withPath(std::string message, const std::string& path) {
    const std::size_t at = message.find("%1%");
    return at == std::string::npos ? message : message.replace(at, 3, path);
}

// A format that refuses a file logs its reason, then "doesn't appear to a <format>", then the
// generic unsupported line. Files stopped before any format is tried log a single line.
TEST(Image, ReportsEachKindOfBadFileInOrderAndStaysUnloaded) {
    // Extensions match case-sensitively, so upper-case.EXR gets this line with no format tried.
    const std::string unsupported = "%1% doesn't appear to be a supported file format.";
    const FailureCase cases[] = {
        {"missing.png", 0, {"%1% does not exist!"}},
        {"no-extension",
         0,
         {"%1% has no extension, this will make it hard to determine file type."}},
        {"upper-case.EXR", 0, {unsupported}},
        {"tiff-named.png",
         0,
         {"Error reading %1%, lodepng says: incorrect PNG signature, it's no PNG or corrupted.",
          "%1% doesn't appear to a PNG.", unsupported}},
        {"truncated.png",
         0,
         {"Error reading %1%, lodepng says: the length of the END symbol 256 in the Huffman tree "
          "is 0.",
          "%1% doesn't appear to a PNG.", unsupported}},
        // The header is checked before the library allocates what its attributes declare.
        {"truncated-header.exr",
         0,
         {"%1% is damaged: the header attribute \"channels\" declares 73 bytes, where 34 are "
          "left in the file.",
          "%1% doesn't appear to a OpenEXR.", unsupported}},
        {"truncated.exr", 1, {}},  // only the library reports pixel data cut short
        {"huge-display.exr",
         0,
         {"%1% has an image window of 100000 x 100000 pixels, more than an image may hold."}},
        {"three-bytes.tif",
         0,
         {"%1% is too small to be valid.", "%1% doesn't appear to a Tiff.", unsupported}},
        {"header-only.tif", 1, {"Unable to open %1%."}},
        {"truncated.tif", 2, {"Unable to open %1%."}},
        {"rgb8-tiled.tif", 0, {"%1% is tiled, this currently isn't supported."}},
        {"gray8.tif",
         0,
         {"%1% has an unsupported number channels, only RGB and RGBA are supported."}},
        {"rgb16.tif",
         0,
         {"%1% has an unsupported number of bits per sample, only 8 and 32 are supported."}},
        {"strip-past-end.tif", 1, {"Unable to read row 0 of %1%."}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = imageFixture(c.file);
        // Made before the Image so the constructor's errors land in it. Its destructor restores
        // the streams at the end of each iteration.
        LogCapture log;
        const Image image(path);
        EXPECT_FALSE(image.loaded());
        // A failed load leaves an empty window, and sampling it gives kNone instead of reading
        // absent pixels.
        EXPECT_TRUE(image.window().isEmpty());
        EXPECT_EQ(image.sampleNearest(0.5f, 0.5f), kNone);

        const std::vector<std::string> errors = log.errors();
        // An assertion, so the loop below never indexes past the captured lines.
        ASSERT_EQ(errors.size(), c.libraryMessages + c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(errors[c.libraryMessages + i], withPath(c.messages[i], path));
        }
    }
}

// A file declares its window; its pixels are allocated only when the memory budget holds them
// (a fuzz input's data window asked for 5 GB). Each format is refused under a budget of 64
// bytes, and read again without it.
TEST(Image, WindowsBeyondTheMemoryBudgetAreRefusedBeforeTheyAreAllocated) {
    for (const char* file : {"rgba.exr", "rgba.png", "rgba8.tif"}) {
        SCOPED_TRACE(file);
        const std::string path = imageFixture(file);
        // Read uncapped first to learn the width and height that the refusal message must quote.
        const Image unbounded(path);
        ASSERT_TRUE(unbounded.loaded());
        LogCapture log;
        // The cap is process-wide. It is set just around the constructor and cleared before any
        // check, so a failing expectation cannot leave it at 64 bytes for later tests.
        HX::setMemoryCap(64);
        const Image bounded(path);
        HX::setMemoryCap(0);
        EXPECT_FALSE(bounded.loaded());
        const std::string expected = path + " has an image window of " +
                                     std::to_string(unbounded.width()) + " x " +
                                     std::to_string(unbounded.height()) +
                                     " pixels, more than the memory available (64 bytes).";
        // Exactly one line: the budget refusal comes before any format-specific message.
        EXPECT_EQ(log.errors(), std::vector<std::string>{expected});
    }
}

TEST(Image, ExpandsEnvironmentReferencesBeforeLookingForTheFile) {
    ::setenv("KOBU_TEST_IMAGE_DIR", (std::string(KOBU_FIXTURES_DIR) + "/image").c_str(), 1);
    ::unsetenv("KOBU_TEST_UNSET_DIR");
    const Image expanded("${KOBU_TEST_IMAGE_DIR}/rgba.png");
    EXPECT_TRUE(expanded.loaded());
    EXPECT_EQ(expanded.path().string(), imageFixture("rgba.png"));

    LogCapture log;
    // A reference to an unset variable stays literally in the path, so the error quotes the
    // request unchanged.
    const Image unexpanded("${KOBU_TEST_UNSET_DIR}/rgba.png");
    EXPECT_FALSE(unexpanded.loaded());
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"${KOBU_TEST_UNSET_DIR}/rgba.png does not exist!"});
    ::unsetenv("KOBU_TEST_IMAGE_DIR");
}

struct SampleCase {
    float u;
    float v;
    /// The pixel expected, in window coordinates; none when the sample must be (0, 0, 0, 0).
    bool hit;
    int x;
    int y;
};

TEST(Image, SamplesTheNearestPixelAndNothingOutsideTheWindow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // fmod of an infinity is NaN, as is any arithmetic on NaN. Both must sample as nothing, not as
    // some pixel.
    const float infinity = std::numeric_limits<float>::infinity();
    // Both fixtures are 4 x 2 pixels; offset.exr's window starts at (10, 20).
    const SampleCase cases[] = {
        {0.0f, 0.0f, true, 0, 0},      // the first pixel of the file
        {0.999f, 0.999f, true, 3, 1},  // the last one
        {0.5f, 0.49f, true, 2, 0},     // nearest, not interpolated
        {1.0f, 0.5f, true, 0, 1},      // the left edge of the next tile
        {2.75f, 3.5f, true, 3, 1},     // only the fraction counts
        {-0.25f, 0.0f, false, 0, 0},   // negative fraction: one pixel left of the window
        {-0.1f, 0.0f, true, 0, 0},     // truncated towards zero: still the first column
        {0.0f, -0.6f, false, 0, 0},    // one row above the window
        {-1.0f, -2.0f, true, 0, 0},    // fmod gives -0: the first pixel
        {nan, 0.5f, false, 0, 0},      // no position at all
        {0.5f, infinity, false, 0, 0},
    };
    for (const char* file : {"rgba.png", "offset.exr"}) {
        const Image image(imageFixture(file));
        ASSERT_TRUE(image.loaded());
        for (const SampleCase& c : cases) {
            SCOPED_TRACE(std::string(file) + " at (" + std::to_string(c.u) + ", " +
                         std::to_string(c.v) + ")");
            const Imath::V2i& origin = image.window().min;
            // Expected pixels are read through row() at window-relative offsets, so the same cases
            // serve offset.exr, whose window starts at (10, 20).
            const Pixel expected = c.hit ? image.row(origin.y + c.y)[c.x] : kNone;
            EXPECT_EQ(image.sampleNearest(c.u, c.v), expected);
        }
    }
    // A default-constructed Image has no pixels and samples as kNone.
    EXPECT_EQ(Image().sampleNearest(0.5f, 0.5f), kNone);
}

}  // namespace
