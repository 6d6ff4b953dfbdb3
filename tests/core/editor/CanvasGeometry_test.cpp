/*
 * Checks how an image and its background padding are placed in the editor canvas, and how points
 * convert between view coordinates and image pixels. make() works out the padding in pixels,
 * shrinks the padded image if it exceeds the space inside the margins, centres it, and keeps the
 * scale and rectangles on which both conversions rest.
 */
#include "core/editor/CanvasGeometry.h"

#include <gtest/gtest.h>

using kivano::CanvasGeometry;
using kivano::CaptureBackground;

namespace {

CaptureBackground withPadding(int padding)
{
    CaptureBackground background;
    background.kind = CaptureBackground::Kind::solid;
    background.padding = padding;
    return background;
}

} // namespace

TEST(CanvasGeometry, PaddingPixels)
{
    // Padding is a share of the image width, the longer side in these rows: 5, 9 or 14 percent for
    // levels 0, 1 and 2, but at least 20 times the display scale.
    const struct {
        CaptureBackground background;
        QSize image;
        double scale;
        double padding;
    } cases[] = {
        {CaptureBackground{}, {4000, 3000}, 1, 0},
        {withPadding(0), {100, 80}, 1, 20},   // max(5, 20)
        {withPadding(0), {100, 80}, 2, 40},
        {withPadding(0), {1010, 400}, 1, 51}, // 50.5 rounds away from zero
        {withPadding(1), {1000, 400}, 1, 90},
        {withPadding(2), {1000, 400}, 1, 140},
        {withPadding(7), {1000, 400}, 1, 140}, // clamped to wide
        {withPadding(-3), {1000, 400}, 1, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasGeometry::make({0, 0, 800, 600}, c.image, c.scale, c.background).padding, c.padding)
            << c.image.width() << " @" << c.scale;
}

TEST(CanvasGeometry, NeverEnlargesAndCentres)
{
    // The corner lies at (1000 - 200) / 2 = 400 and (800 - 150) / 2 = 325, and one image pixel
    // covers 0.5 view units.
    const auto g = CanvasGeometry::make({0, 0, 1000, 800}, {400, 300}, 2, CaptureBackground{});
    EXPECT_EQ(g.outerRect, QRectF(400, 325, 200, 150)) << "400x300 pixels at scale 2 show at 200x150";
    EXPECT_EQ(g.imageRect, g.outerRect);
    EXPECT_DOUBLE_EQ(g.scale, 0.5);
    EXPECT_EQ(g.toImage({400, 325}), QPointF(0, 0));
    EXPECT_EQ(g.toView({400, 300}), QPointF(600, 475));
    EXPECT_EQ(g.toImage(g.toView({123.5, 7})), QPointF(123.5, 7));
}

TEST(CanvasGeometry, ShrinksToFitWithPadding)
{
    // 1000x500 image with 90 px of normal padding: 1180x680 in a 640x448 inner rectangle.
    const auto g = CanvasGeometry::make({0, 0, 688, 496}, {1000, 500}, 1, withPadding(1));
    // A margin of 24 on each side leaves 640 by 448. 640 / 1180 is smaller than 448 / 680, so the
    // width decides.
    EXPECT_DOUBLE_EQ(g.scale, 640.0 / 1180);
    EXPECT_DOUBLE_EQ(g.outerRect.width(), 640);
    EXPECT_NEAR(g.imageRect.left() - g.outerRect.left(), 90 * g.scale, 1e-9);
    EXPECT_NEAR(g.imageRect.width(), 1000 * g.scale, 1e-9);
}

TEST(CanvasGeometry, NothingFitsInASmallCanvas)
{
    // The two margins of 24 use up all 48, and scale 0 then signals that there is no geometry to
    // convert with.
    for (const QRectF bounds : {QRectF(0, 0, 48, 500), QRectF(0, 0, 500, 48), QRectF()}) {
        const auto g = CanvasGeometry::make(bounds, {400, 300}, 1, CaptureBackground{});
        EXPECT_TRUE(g.outerRect.isEmpty());
        EXPECT_TRUE(g.imageRect.isEmpty());
        EXPECT_EQ(g.scale, 0);
    }
}
