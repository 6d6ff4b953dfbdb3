/*
 * Checks that one capturer, made for a fixed region, delivers the same native pixels on each use,
 * with the pointer drawn only on request, and that an unknown display yields an error instead of a
 * capturer.
 */
#include "app/capture/RegionCapturer.h"
#include "platform/screens/Screens.h"
#include "support/RootPicture.h"
#include "support/XSession.h"

#include <gtest/gtest.h>
#include <optional>

using namespace kivano;

namespace {

// Turns the callback into a return value; empty if the wait runs out first.
std::optional<ScreenGrabber::Grab> captureOnce(RegionCapturer& capturer)
{
    std::optional<ScreenGrabber::Grab> grab;
    capturer.capture([&](const ScreenGrabber::Grab& g) { grab = g; });
    test::waitUntil([&] { return grab.has_value(); });
    return grab;
}

} // namespace

TEST(RegionCapturerOnX, RepeatedStillsOfOneRegionWithOrWithoutThePointer)
{
    test::startXApplication({.monitors = 2});
    const QImage picture = test::twoMonitorPicture();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    const Screen right = Screens::list().at(1);
    ASSERT_EQ(right.name, QStringLiteral("RIGHT"));

    // 200 x 100 points, 50 points above the bottom of the right monitor
    const RegionCapturer::Made plain = RegionCapturer::make(right, QRectF(100, 50, 200, 100), false);
    ASSERT_TRUE(plain.capturer) << plain.error.toStdString();
    // The region's y counts up from the monitor's bottom: 1080 - 50 - 100 = 930, and x is 1920 +
    // 100 = 2020.
    EXPECT_EQ(plain.capturer->nativeRect(), QRect(2020, 930, 200, 100));
    // Inside the region, at (80, 50), so a pointer drawn by mistake would show.
    ASSERT_EQ(test::runTool({"xdotool", "mousemove", "2100", "980"}).exitCode, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(captureOnce(*plain.capturer)->image, picture.copy(2020, 930, 200, 100));

    const RegionCapturer::Made withCursor = RegionCapturer::make(right, QRectF(100, 50, 200, 100), true);
    const QImage shown = captureOnce(*withCursor.capturer)->image;
    EXPECT_NE(shown, picture.copy(2020, 930, 200, 100));
    EXPECT_EQ(shown.copy(150, 0, 50, 20), picture.copy(2170, 930, 50, 20)) << "only around the pointer";

    // Only the number changes, to one that no monitor here has.
    Screen unplugged = right;
    unplugged.displayNumber = 7;
    const RegionCapturer::Made gone = RegionCapturer::make(unplugged, QRectF(0, 0, 10, 10), false);
    EXPECT_FALSE(gone.capturer);
    EXPECT_FALSE(gone.error.isEmpty());
}
