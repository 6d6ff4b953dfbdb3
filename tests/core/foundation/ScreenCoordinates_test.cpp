#include "core/foundation/ScreenCoordinates.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kivano::ScreenCoordinates;

TEST(ScreenCoordinates, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(2.4999), 2);
    EXPECT_EQ(roundHalfAway(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundHalfAway(1e300), std::numeric_limits<int>::max());
}

// A 1920 x 1080 pixel monitor at x 1920 of the root window, at scales 1, 2 and 1.5.
TEST(ScreenCoordinates, LowerLeftPointsBecomeNativePixels)
{
    const struct {
        double scale;
        QRectF rect;
        QRect native;
    } cases[] = {
        // scale 1: the screen is 1080 points high; a rectangle at the bottom edge ends on the last row
        {1, QRectF(0, 0, 100, 50), QRect(1920, 1030, 100, 50)},
        {1, QRectF(10, 1030, 20, 50), QRect(1930, 0, 20, 50)}, // touching the top edge: source y 0
        // scale 2: 540 points high
        {2, QRectF(100, 100, 100, 50), QRect(2120, 780, 200, 100)},
        {2, QRectF(0.25, 0, 10.25, 0.25), QRect(1921, 1080, 21, 1)}, // 0.5 and 20.5 round up, 1079.5 up
        // scale 1.5: 720 points high; 0.5 pixels rounds away from zero
        {1.5, QRectF(1, 1, 3, 3), QRect(1922, 1074, 5, 5)},
        {1.5, QRectF(0, 700, 1280, 20), QRect(1920, 0, 1920, 30)},
    };
    for (const auto& c : cases) {
        const double height = 1080 / c.scale;
        EXPECT_EQ(nativeRect(c.rect, height, c.scale, QPoint(1920, 0)), c.native) << c.scale;
        EXPECT_EQ(pixelRect(c.rect, height, c.scale), c.native.translated(-1920, 0)) << c.scale;
    }
}

TEST(ScreenCoordinates, FlipIsItsOwnInverse)
{
    const QRect screen(1920, 100, 1440, 900); // a second screen, its top 100 down the desktop
    const QRectF qt(2000, 150, 300, 200);
    const QRectF up = kivano::ScreenCoordinates::flipped(qt, screen);
    EXPECT_EQ(up, QRectF(2000, 1000 - 150 - 200, 300, 200));
    EXPECT_EQ(kivano::ScreenCoordinates::flipped(up, screen), qt);
}
