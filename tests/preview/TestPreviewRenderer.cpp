/*
 * Tests PreviewRenderer end to end. The PreviewRendering fixture writes points to a PLY file,
 * reads them back, measures them with CloudStatistics and renders them. It keeps the statistics,
 * so tests can rebuild the same PreviewCamera and find where each point lands. Tests cover
 * placement, framing from every axis, independence from point order and thread count, an empty
 * cloud, and the PNG written by writeCloudPreview or its error message.
 */
#include "preview/PreviewRenderer.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <lodepng.h>
#include <tbb/global_control.h>

#include "PreviewTestCloud.h"
#include "ToolRunner.h"
#include "preview/CloudPreview.h"
#include "preview/CloudStatistics.h"
#include "preview/PreviewCamera.h"
#include "preview/PreviewCaption.h"
#include "ptc/PlyPointCloudReader.h"

namespace {

using kobu_test::CloudPoint;
using preview::PreviewImage;
using preview::PreviewRenderer;
using preview::PreviewView;

class PreviewRendering : public ::testing::Test {
protected:
    PreviewImage render(const std::vector<CloudPoint>& points, const PreviewView& view,
                        const std::string& caption = "") {
        // Every call rewrites the same cloud.ply, and m_statistics always describes the most
        // recent render.
        const std::string path = m_scratch.file("cloud.ply");
        kobu_test::writeCloud(path, points);
        const ptc::PlyPointCloudReader cloud(path);
        EXPECT_TRUE(cloud.isOpen()) << cloud.error();
        m_statistics = preview::CloudStatistics::measure(cloud);
        return PreviewRenderer(view).render(cloud, m_statistics, caption);
    }

    /// The rows the caption may use, at the bottom of the picture.
    static int captionTop(const PreviewView& view) {
        // The caption band is two cells tall at the scale chosen for this picture height; checks
        // for stray pixels stop above it.
        return view.height - 2 * preview::PreviewCaption::kCellHeight *
                                 preview::PreviewCaption::scaleFor(view.height);
    }

    kobu_test::ScratchDirectory m_scratch{"preview"};
    preview::CloudStatistics m_statistics;
};

TEST_F(PreviewRendering, PointsAreDrawnWhereTheyProjectAndNowhereElse) {
    std::vector<CloudPoint> grid;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            grid.push_back({Imath::V3f(float(i), float(j), 0.0f), Imath::V3f(0, 0, 1), 0.03f});
        }
    }
    PreviewView view;
    view.axis = preview::PreviewAxis::PlusZ;
    view.width = 240;
    view.height = 160;
    const PreviewImage image = render(grid, view);
    ASSERT_EQ(image.width(), 240);
    ASSERT_EQ(image.height(), 160);

    // Built from the same bounds and largest radius the renderer measured, so it projects each
    // point as the renderer did.
    const preview::PreviewCamera camera(m_statistics.bounds, m_statistics.largestRadius, view);
    std::vector<Imath::V3f> centres;  // x, y and the disc radius in pixels
    for (const CloudPoint& point : grid) {
        float x, y, depth;
        ASSERT_TRUE(camera.project(point.position, x, y, depth));
        // The pixel under each point's centre must be drawn.
        EXPECT_NE(image.pixel(int(x), int(y)), PreviewRenderer::kBackground) << x << " " << y;
        centres.emplace_back(x, y, point.radius * camera.pixelsPerUnit(depth));
    }
    int drawn = 0;
    for (int y = 0; y < captionTop(view); ++y) {
        for (int x = 0; x < view.width; ++x) {
            if (image.pixel(x, y) == PreviewRenderer::kBackground) {
                continue;
            }
            ++drawn;
            bool nearAPoint = false;
            for (const Imath::V3f& centre : centres) {
                // A drawn pixel is accepted if its centre lies within that point's disc radius
                // plus one pixel, leaving a pixel of leeway at the rim.
                nearAPoint |=
                    std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y) <= centre.z + 1.0f;
            }
            EXPECT_TRUE(nearAPoint) << "stray pixel at " << x << ", " << y;
        }
    }
    // At least one pixel for each of the nine points.
    EXPECT_GE(drawn, 9);
}

TEST_F(PreviewRendering, EveryViewFramesTheWholeCloud) {
    std::vector<CloudPoint> corners;
    for (int corner = 0; corner < 8; ++corner) {
        // The eight corners of a box from (−1, 0, −0.5) to (2, 3, 0.5); its sides differ, so each
        // axis frames a different shape in the wide 300 by 100 picture.
        corners.push_back({Imath::V3f(corner & 1 ? 2.0f : -1.0f, corner & 2 ? 3.0f : 0.0f,
                                      corner & 4 ? 0.5f : -0.5f),
                           Imath::V3f(0, 1, 0), 0.01f});
    }
    for (const char* axis : {"three-quarter", "+x", "-x", "+y", "-y", "+z", "-z"}) {
        PreviewView view;
        view.width = 300;
        view.height = 100;
        ASSERT_TRUE(PreviewView::parseAxis(axis, view.axis));
        const PreviewImage image = render(corners, view);
        const preview::PreviewCamera camera(m_statistics.bounds, m_statistics.largestRadius, view);
        for (const CloudPoint& point : corners) {
            float x, y, depth;
            ASSERT_TRUE(camera.project(point.position, x, y, depth)) << axis;
            // Each corner must project inside the picture, and must be drawn there.
            ASSERT_TRUE(x >= 0 && y >= 0 && x < view.width && y < view.height)
                << axis << ": " << x << ", " << y;
            EXPECT_NE(image.pixel(int(x), int(y)), PreviewRenderer::kBackground) << axis;
        }
    }
}

TEST_F(PreviewRendering, PictureDoesNotDependOnThreadsOrPointOrder) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<CloudPoint> points;
    for (int i = 0; i < 20000; ++i) {
        // Coarse positions make many points meet at equal depths, where order could show.
        const Imath::V3f position(std::round(unit(random) * 8) / 8,
                                  std::round(unit(random) * 8) / 8,
                                  std::round(unit(random) * 8) / 8);
        points.push_back({position, Imath::V3f(unit(random), unit(random), unit(random)),
                          0.01f + 0.02f * std::abs(unit(random))});
    }
    const PreviewView view;
    const PreviewImage reference = render(points, view, "20,000 points");
    std::vector<CloudPoint> reversed(points.rbegin(), points.rend());
    const PreviewImage backwards = render(reversed, view, "20,000 points");
    // Assigned here only so it can be overwritten inside the block below.
    PreviewImage single(1, 1, {});
    {
        // While this object lives, TBB allows one thread, so the render inside runs without
        // parallel work.
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        single = render(points, view, "20,000 points");
    }
    int differences = 0;
    int drawn = 0;
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            differences += reference.pixel(x, y) != backwards.pixel(x, y);
            differences += reference.pixel(x, y) != single.pixel(x, y);
            drawn += reference.pixel(x, y) != PreviewRenderer::kBackground;
        }
    }
    // The pictures must match pixel for pixel, with no tolerance.
    EXPECT_EQ(differences, 0);
    // More than a tenth of the picture is drawn, so the match is not between nearly blank
    // pictures.
    EXPECT_GT(drawn, view.width * view.height / 10);
}

TEST_F(PreviewRendering, EmptyCloudShowsOnlyTheCaption) {
    PreviewView view;
    view.width = 200;
    view.height = 100;
    const PreviewImage image = render({}, view, "0 points");
    int captionPixels = 0;
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            const preview::Rgb colour = image.pixel(x, y);
            if (colour == PreviewRenderer::kCaptionColour) {
                ++captionPixels;
                // Caption text must stay in the bottom band and the left half. Its shadow colour
                // may also appear, and every other pixel must be background.
                EXPECT_TRUE(y >= captionTop(view) && x < view.width / 2) << x << ", " << y;
            } else if (colour != PreviewRenderer::kCaptionShadow) {
                EXPECT_EQ(colour, PreviewRenderer::kBackground) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(captionPixels, 20);
}

TEST_F(PreviewRendering, WritesAPngOfTheAskedSizeOrSaysWhyNot) {
    const std::string cloud = m_scratch.file("points.ply");
    kobu_test::writeCloud(cloud, {{Imath::V3f(0, 0, 0), Imath::V3f(0, 1, 0), 0.1f},
                                  {Imath::V3f(1, 1, 1), Imath::V3f(0, 1, 0), 0.1f}});
    PreviewView view;
    view.width = 64;
    view.height = 48;
    const std::string png = m_scratch.file("points.png");
    // An empty string means success; 1.25 fills the optional argument that the later calls leave
    // empty.
    ASSERT_EQ(preview::writeCloudPreview(cloud, view, 1.25, png), "");
    std::vector<unsigned char> rgb;
    unsigned width = 0, height = 0;
    // lodepng returns 0 on success; LCT_RGB with 8 asks for 8-bit RGB pixels.
    ASSERT_EQ(lodepng::decode(rgb, width, height, png, LCT_RGB, 8), 0u);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);

    // An output path in a missing directory, and a PNG given as the cloud, must each return a
    // non-empty reason.
    EXPECT_NE(
        preview::writeCloudPreview(cloud, view, std::nullopt, m_scratch.file("missing/a.png")), "");
    EXPECT_NE(preview::writeCloudPreview(png, view, std::nullopt, m_scratch.file("b.png")), "");
}

}  // namespace
