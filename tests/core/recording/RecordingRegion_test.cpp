/*
 * Checks that a chosen rectangle is cut to the screen and then widened to whole points, with huge,
 * infinite and invalid numbers giving a defined result.
 */
#include "core/recording/RecordingRegion.h"

#include <QtNumeric>
#include <gtest/gtest.h>

#include <limits>

using namespace kivano;

TEST(RecordingRegion, ClippedThenMadeWholeOutward)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // In the first row the far edges 25.6 and 30.6 go out to 26 and 31, so from 10 the sides are
    // 16 and 21. The screen's own edge at 1440.5 is not rounded up, as that would reach past the
    // screen. Input that is not a number, or becomes so when infinities are added, gives an empty
    // rectangle.
    const struct {
        const char* name;
        QRectF rect;
        QSizeF screen;
        QRectF expected;
    } cases[] = {
        {"made whole outward", {10.4, 10.6, 15.2, 20}, {1440, 900}, {10, 10, 16, 21}},
        {"past the far corner", {1300, 800, 400, 300}, {1440, 900}, {1300, 800, 140, 100}},
        {"past the origin", {-20.5, -3, 100, 50}, {1440, 900}, {0, 0, 80, 47}},
        // A screen of part points keeps its edge, as rounding the rectangle first would.
        {"screen of part points", {1400.2, 0, 100, 10.5}, {1440.5, 900.25}, {1400, 0, 40.5, 11}},
        {"a side of 1e300", {0, 0, 1e300, 1e300}, {1440, 900}, {0, 0, 1440, 900}},
        {"an infinite side", {0, 0, inf, inf}, {1440, 900}, {0, 0, 1440, 900}},
        {"negative sides are turned round", {100, 100, -50, -40}, {1440, 900}, {50, 60, 50, 40}},
        {"entirely off the screen", {-1e300, 0, 1e299, 100}, {1440, 900}, {0, 0, 0, 100}},
        {"not a number", {0, 0, qQNaN(), 100}, {1440, 900}, {}},
        {"infinities that cancel", {inf, 0, -inf, 100}, {1440, 900}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingRegion::clipped(c.rect, c.screen), c.expected) << c.name;
}
