/*
 * Checks where a panel and a toast go while a region of the screen is captured, so that neither
 * overlaps what is grabbed. The panel's layout counts y upwards and shrinks the grabbed area when
 * the panel has to sit inside the region; the toast counts y downwards and moves below the region
 * instead.
 */
#include "core/capture/ScrollCaptureLayout.h"
#include "core/store/ToastPlacement.h"

#include <gtest/gtest.h>

using kivano::ScrollCaptureLayout;
using Placement = ScrollCaptureLayout::Placement;

TEST(ScrollCaptureLayout, PanelGoesBelowElseAboveElseInside)
{
    const QRectF visible(0, 0, 1920, 1050); // lower-left origin; a 30-point bar at the top
    // The nearly full case: 60 - 66 = -6 leaves no room below, and above, the panel would end at
    // 60 + 950 + 14 + 52 = 1076, past 1050. Inside, it spans 74 to 126, so grabbing starts at 130
    // and 880 rows remain.
    const struct {
        const char* name;
        QRectF region;
        Placement placement;
        QRectF panel;
        QRectF grabbed;
    } cases[] = {
        // x = 900 - 210; y = 400 - 52 - 14
        {"room below", {500, 400, 800, 300}, Placement::below, {690, 334, 420, 52}, {500, 400, 800, 300}},
        // 20 - 66 is under 8: above at 320 + 14
        {"at the bottom", {500, 20, 800, 300}, Placement::above, {690, 334, 420, 52}, {500, 20, 800, 300}},
        // neither fits: inside, 14 above its bottom; the frames start 4 above the panel
        {"full height", {0, 0, 1920, 1080}, Placement::inside, {750, 14, 420, 52}, {0, 70, 1920, 1010}},
        {"nearly full", {300, 60, 600, 950}, Placement::inside, {390, 74, 420, 52}, {300, 130, 600, 880}},
        {"left edge", {0, 400, 200, 300}, Placement::below, {8, 334, 420, 52}, {0, 400, 200, 300}},
        // 1860 - 210 = 1650, at most 1920 - 420 - 8
        {"right edge", {1800, 400, 120, 300}, Placement::below, {1492, 334, 420, 52}, {1800, 400, 120, 300}},
    };
    for (const auto& c : cases) {
        const ScrollCaptureLayout layout = ScrollCaptureLayout::make(c.region, visible);
        EXPECT_EQ(layout.placement, c.placement) << c.name;
        EXPECT_EQ(layout.panel, c.panel) << c.name;
        EXPECT_EQ(layout.grabbed, c.grabbed) << c.name;
        EXPECT_FALSE(layout.grabbed.intersects(layout.panel)) << c.name;
    }
}

TEST(ToastPlacement, StaysOutOfTheRegionBeingPhotographed)
{
    const QRect visible(0, 0, 1920, 1080); // Qt coordinates, y downwards
    const QSize size(300, 40);
    // The toast is centred at (1920 - 300) / 2 = 810 and sits 18 below the top, or below the
    // region: 600 + 18 = 618. With the region ending at 1030, 1048 + 40 passes 1080, so it rests
    // on the bottom edge at 1040.
    const struct {
        const char* name;
        std::optional<QRect> keepOut;
        QPoint origin;
    } cases[] = {
        {"nothing kept out", std::nullopt, {810, 18}},
        {"region elsewhere", QRect(0, 500, 400, 400), {810, 18}},
        {"region at the top", QRect(500, 0, 900, 600), {810, 618}},
        {"region as tall as the screen, above the panel's band", QRect(0, 0, 1920, 1010), {810, 1028}},
        {"little room below", QRect(0, 0, 1920, 1030), {810, 1040}},
    };
    for (const auto& c : cases) {
        const QRect frame = kivano::ToastPlacement::frame(size, visible, c.keepOut);
        EXPECT_EQ(frame, QRect(c.origin, size)) << c.name;
        EXPECT_FALSE(c.keepOut && frame.intersects(*c.keepOut)) << c.name;
    }
}
