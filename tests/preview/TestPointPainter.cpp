/*
 * Tests PointPainter, which paints discs into a KeyBuffer through a PreviewCamera, and
 * PointProjector, which turns a PointRun into a ProjectedBatch of pixel positions, depths and
 * pixel sizes. The first test compares painted cells with an exact disc test. The second demands
 * bit-equal results from project, four points at a time, and from projectEach. The third checks
 * that painting discs into one buffer gives each cell the smallest key that any disc painted alone
 * would leave.
 */
#include "preview/PointPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "preview/KeyBuffer.h"
#include "preview/PointProjector.h"
#include "preview/PreviewCamera.h"

namespace {

using preview::KeyBuffer;

// A disc covers exactly the pixels whose centres lie within its radius (found row by row from
// the circle, clipped to the picture); below 0.75 pixel a point is the pixel under its centre.
TEST(PointPainter, DiscsCoverThePixelsWhoseCentresTheyHold) {
    preview::PreviewView view;
    view.axis = preview::PreviewAxis::PlusZ;
    view.width = 64;
    view.height = 48;
    const preview::PreviewCamera camera(Imath::Box3f(Imath::V3f(-1.0f), Imath::V3f(1.0f)), 0.0f,
                                        view);
    const preview::PointPainter painter(camera, preview::Rgb{64, 64, 64});
    const Imath::V3f position(0.13f, -0.07f, 0.0f);
    float x, y, depth;
    ASSERT_TRUE(camera.project(position, x, y, depth));
    for (const float pixels : {0.5f, 0.8f, 1.0f, 1.2f, 1.45f, 1.55f, 2.3f, 4.7f}) {
        SCOPED_TRACE(pixels);
        KeyBuffer keys(view.width, view.height);
        // paint takes a radius in world units, so the wanted pixel radius is divided by
        // pixelsPerUnit at the point's depth.
        painter.paint(position, pixels / camera.pixelsPerUnit(depth), 255, keys);
        int covered = 0;
        for (int row = 0; row < view.height; ++row) {
            for (int column = 0; column < view.width; ++column) {
                // Pixel centres lie at +0.5 in projected coordinates.
                const double distance = std::hypot(column + 0.5 - x, row + 0.5 - y);
                const bool drawn =
                    keys.at(std::size_t(keys.cell(column, row))) != KeyBuffer::kEmpty;
                covered += drawn ? 1 : 0;
                const bool expected =
                    pixels < 0.75f ? column == int(x) && row == int(y) : distance <= pixels;
                // Cells whose centre lies within 1e-3 of the rim are not checked, since rounding
                // there may go either way.
                if (std::abs(distance - pixels) > 1e-3) {
                    EXPECT_EQ(drawn, expected) << column << ", " << row;
                }
            }
        }
        // Even the 0.5-pixel point must draw at least one cell.
        EXPECT_GE(covered, 1);
    }
}

preview::PreviewCamera unitCamera(const preview::PreviewView& view) {
    return preview::PreviewCamera(Imath::Box3f(Imath::V3f(-1.0f), Imath::V3f(1.0f)), 0.0f, view);
}

// Four points at a time or one by one, a point projects to the same bits, usable or not.
TEST(PointProjector, FourAtATimeMatchesOneByOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const preview::PreviewCamera camera = unitCamera(preview::PreviewView());
    const preview::PointProjector projector(camera);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.5f, 1.5f);
    std::vector<Imath::V3f> positions;
    std::vector<float> widths;
    // The points fill exactly one batch and spread over −1.5 to 1.5, so some fall outside the unit
    // box.
    for (std::size_t i = 0; i < preview::ProjectedBatch::kSize; ++i) {
        positions.emplace_back(unit(random), unit(random), unit(random));
        widths.push_back(std::abs(unit(random)) * 0.05f);
    }
    // Unusable values: not finite, a negative width, behind the camera.
    positions[3].x = nan;
    positions[6].y = infinity;
    positions[9].z = -infinity;
    widths[12] = nan;
    widths[13] = infinity;
    widths[14] = -0.01f;
    // One step back from the eye along the view direction puts this point behind the camera.
    positions[17] = camera.eye() - camera.forward();
    for (const float* runWidths :
         {static_cast<const float*>(widths.data()), static_cast<const float*>(nullptr)}) {
        // The run is tried with widths and with none; without widths, the bad widths planted at 12
        // to 14 cannot make a point unusable.
        const preview::PointRun run{positions.data(), runWidths, 2.0f, 0.03f, positions.size()};
        for (const std::size_t count : {std::size_t(64), std::size_t(23), std::size_t(3)}) {
            SCOPED_TRACE(count);
            preview::ProjectedBatch fours, each;
            // Both paths start at run point 1 and take count − 1 points (63, 22 or 2), covering a
            // nearly full batch, a partial one and a short one.
            projector.project(run, 1, count - 1, fours);
            projector.projectEach(run, 1, count - 1, 0, each);
            for (std::size_t i = 0; i + 1 < count; ++i) {
                // An unusable point shows as a NaN depth, and both paths must agree on which
                // points those are. For every other point, memcmp demands identical bits, not just
                // close values.
                EXPECT_EQ(std::isnan(fours.depth[i]), std::isnan(each.depth[i])) << i;
                if (!std::isnan(each.depth[i])) {
                    EXPECT_EQ(0, std::memcmp(&fours.depth[i], &each.depth[i], sizeof(float))) << i;
                    EXPECT_EQ(0, std::memcmp(&fours.x[i], &each.x[i], sizeof(float))) << i;
                    EXPECT_EQ(0, std::memcmp(&fours.y[i], &each.y[i], sizeof(float))) << i;
                    EXPECT_EQ(0, std::memcmp(&fours.pixels[i], &each.pixels[i], sizeof(float)))
                        << i;
                }
            }
            // The planted points among the batch's, points 1 to count - 1 of the run.
            std::size_t planted = 0;
            for (const std::size_t point : {3, 6, 9, 12, 13, 14, 17}) {
                const bool byWidth = point >= 12 && point <= 14;
                // Batch index i is run point i + 1, so a planted point falls in the batch only
                // when it is below count.
                planted += point < count && (runWidths || !byWidth) ? 1 : 0;
            }
            EXPECT_EQ(std::size_t(std::count_if(each.depth, each.depth + count - 1,
                                                [](float depth) { return std::isnan(depth); })),
                      planted);
        }
    }
}

// Discs hidden behind what a buffer holds are skipped whole; the buffer must end up exactly as
// if every disc had been drawn into a buffer of its own and the buffers combined.
TEST(PointPainter, SkippingHiddenDiscsChangesNoCell) {
    preview::PreviewView view;
    view.width = 97;
    view.height = 61;
    const preview::PreviewCamera camera = unitCamera(view);
    const preview::PointPainter painter(camera, preview::Rgb{64, 64, 64});
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    KeyBuffer together(view.width, view.height);
    // Every cell starts at kEmpty, and min combines the buffers, so kEmpty must compare above
    // every real key.
    std::vector<std::uint32_t> combined(std::size_t(view.width) * view.height, KeyBuffer::kEmpty);
    for (int i = 0; i < 4000; ++i) {
        const Imath::V3f position(unit(random), unit(random), unit(random));
        const float radius = 0.03f + 0.1f * std::abs(unit(random));
        const std::uint32_t light = std::uint32_t(255 * std::abs(unit(random)));
        painter.paint(position, radius, light, together);
        KeyBuffer alone(view.width, view.height);
        // The same disc painted alone into a fresh buffer; the min over all these buffers is what
        // painting every disc in full would leave.
        painter.paint(position, radius, light, alone);
        for (std::size_t cell = 0; cell < combined.size(); ++cell) {
            combined[cell] = std::min(combined[cell], alone.at(cell));
        }
    }
    int drawn = 0;
    for (std::size_t cell = 0; cell < std::size_t(view.width) * view.height; ++cell) {
        ASSERT_EQ(together.at(cell), combined[cell]) << cell;
        drawn += together.at(cell) != KeyBuffer::kEmpty ? 1 : 0;
    }
    // More than a quarter of the cells end up drawn, so the comparison covers a crowded picture
    // with many overlapping discs.
    EXPECT_GT(drawn, view.width * view.height / 4);
}

}  // namespace
