/*
 * Checks the arithmetic behind a pinned image: its first size, its place on the screen, and how
 * zooming and the wheel change it. A size is worked out from pixels, scale and visible area, and
 * is then placed by the number of pins already open. Later zooms start from the current frame,
 * while wheel movement becomes a small delta that is added to the opacity. Every function takes
 * its whole input as arguments, so the cases are independent of each other.
 */
#include "core/stack/PinGeometry.h"

#include <gtest/gtest.h>

using kivano::PinGeometry;

TEST(PinGeometry, Size)
{
    // The factor is the smallest of 1, 0.6 of the visible width over the natural width, and the
    // same for the height. 1600 x 400 at scale 1 gives 864 / 1600 = 0.54, hence 864 x 216. The
    // minimums of 60 and 40 come last and act per side, so 1200 x 10 shrinks to 864 x 7.2 and only
    // its height is raised.
    const struct {
        const char* name;
        qint64 width, height, scale;
        QSizeF visible;
        QSizeF size;
    } cases[] = {
        // fx = 864 / 1500 = 0.576, fy = 525 / 1000 = 0.525: f = 0.525
        {"3000x2000 @2 on 1440x875", 3000, 2000, 2, {1440, 875}, {787.5, 525}},
        // fx = 0.576, fy = 540 / 1000 = 0.54
        {"3000x2000 @2 on 1440x900", 3000, 2000, 2, {1440, 900}, {810, 540}},
        {"fits: natural size", 800, 400, 1, {1440, 900}, {800, 400}},
        {"scale 1 reads pixels as points", 1600, 400, 1, {1440, 900}, {864, 216}},
        {"scale 0 reads as 1", 400, 300, 0, {1440, 900}, {400, 300}},
        {"scale 3", 900, 600, 3, {1440, 900}, {300, 200}},
        {"tiny: both minimums", 40, 20, 1, {1440, 900}, {60, 40}},
        {"thin: the height minimum alone", 1200, 10, 1, {1440, 900}, {864, 40}},
        {"empty file size: minimums", 0, 0, 1, {1440, 900}, {60, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinGeometry::size(c.width, c.height, c.scale, c.visible), c.size) << c.name;
}

TEST(PinGeometry, CascadeStartsOverAfterSix)
{
    const QRectF visible(0, 0, 1440, 900);
    const QSizeF size(810, 540);
    // The centred origin is (1440 - 810) / 2 = 315 and (900 - 540) / 2 = 180. Each open pin adds
    // 24 to both, counted modulo 6, so 13 open pins give one step.
    const struct {
        int open;
        QPointF origin;
    } cases[] = {
        {0, {315, 180}},           // centred
        {1, {339, 204}},           // 24 right, 24 lower (y downwards)
        {5, {315 + 120, 180 + 120}},
        {6, {315, 180}},           // the seventh is centred again
        {13, {339, 204}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinGeometry::frame(visible, size, c.open), QRectF(c.origin, size)) << c.open << " open";
    EXPECT_EQ(PinGeometry::frame({100, 50, 1440, 900}, size, 0).topLeft(), QPointF(415, 230)) << "on a second screen";
}

TEST(PinGeometry, ZoomKeepsCentreAspectAndBounds)
{
    // The centre (250, 200) must stay put. The bounds act on the width and the height follows the
    // 3:2 aspect: factor 0.01 would give a width of 3, which becomes 60 x 40.
    const QRectF frame(100, 100, 300, 200);
    const struct {
        const char* name;
        double factor;
        QRectF result;
    } cases[] = {
        {"grow by a tenth", 1.1, {85, 90, 330, 220}},
        {"shrink by a tenth", 0.9, {115, 110, 270, 180}},
        {"never narrower than 60", 0.01, {220, 180, 60, 40}},
        {"never wider than 4000", 100, {250 - 2000, 200 - 4000.0 / 3, 4000, 8000.0 / 3}},
    };
    for (const auto& c : cases) {
        const QRectF zoomed = PinGeometry::zoomed(frame, c.factor);
        EXPECT_NEAR(zoomed.x(), c.result.x(), 1e-9) << c.name;
        EXPECT_NEAR(zoomed.y(), c.result.y(), 1e-9) << c.name;
        EXPECT_NEAR(zoomed.width(), c.result.width(), 1e-9) << c.name;
        EXPECT_NEAR(zoomed.height(), c.result.height(), 1e-9) << c.name;
    }
}

TEST(PinGeometry, WheelAndOpacity)
{
    // An angle of 120 counts as 0.1, and so do 6 pixels. When both are given the pixels decide,
    // even against the sign of the angle: 30 / 60 = 0.5.
    const struct {
        const char* name;
        QPoint pixels;
        QPoint angle;
        double delta;
    } wheels[] = {
        {"one notch down", {}, {0, -120}, -0.1},
        {"one notch up", {}, {0, 120}, 0.1},
        {"a trackpad's 6 pixels down", {0, -6}, {0, -90}, -0.1},
        {"pixels win over angles", {0, 30}, {0, -120}, 0.5},
        {"sideways only", {}, {120, 0}, 0},
    };
    for (const auto& w : wheels)
        EXPECT_DOUBLE_EQ(PinGeometry::wheelDelta(w.pixels, w.angle), w.delta) << w.name;

    EXPECT_DOUBLE_EQ(PinGeometry::opacity(1, -0.1), 0.9);
    EXPECT_DOUBLE_EQ(PinGeometry::opacity(0.2, -0.1), 0.15) << "never below 0.15";
    EXPECT_DOUBLE_EQ(PinGeometry::opacity(0.95, 0.1), 1);
    EXPECT_EQ(PinGeometry::opacityText(0.85), "85%");
    // 0.125 is exact in binary, so 12.5 is a true half and really tests the rounding.
    EXPECT_EQ(PinGeometry::opacityText(0.125), "13%") << "halves away from zero";
    EXPECT_EQ(PinGeometry::opacityText(0.15), "15%");
}
