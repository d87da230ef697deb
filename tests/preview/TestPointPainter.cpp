#include "preview/PointPainter.h"

#include <cmath>

#include <gtest/gtest.h>

#include "preview/KeyBuffer.h"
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
        painter.paint(position, pixels / camera.pixelsPerUnit(depth), 1.0f, keys);
        int covered = 0;
        for (int row = 0; row < view.height; ++row) {
            for (int column = 0; column < view.width; ++column) {
                const double distance = std::hypot(column + 0.5 - x, row + 0.5 - y);
                const bool drawn = keys.colour(std::size_t(keys.cell(column, row)),
                                               preview::Rgb{1, 2, 3}) != preview::Rgb{1, 2, 3};
                covered += drawn ? 1 : 0;
                const bool expected =
                    pixels < 0.75f ? column == int(x) && row == int(y) : distance <= pixels;
                if (std::abs(distance - pixels) > 1e-3) {
                    EXPECT_EQ(drawn, expected) << column << ", " << row;
                }
            }
        }
        EXPECT_GE(covered, 1);
    }
}

}  // namespace
