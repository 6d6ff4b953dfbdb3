/*
 * Runs the desktop cover on a real X server whose root picture spans two monitors. The first test
 * lets a capture raise the cover by itself: a second X client supplies an icon window and an
 * application window, and the stored still is compared with the wallpaper. The second drives the
 * cover directly and overlaps a temporary request with the manual switch. Both work on shared
 * singletons, so each ends by waiting for its covers to go. Changes on the server arrive with a
 * delay, hence the waits on grabbed pixels.
 */
#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/store/CaptureStore.h"
#include "core/capture/Displays.h"
#include "platform/screens/ScreenGrabber.h"
#include "platform/windows/DesktopLayer.h"
#include "support/PulseServer.h"
#include "support/RootPicture.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QImageReader>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace kivano;

namespace {

// One picture across two 1920-pixel monitors. Blue stays at 90, so no wallpaper pixel can pass for
// the pure green or pure red of the foreign windows; pixel (50, 50), for example, is (6, 12, 90).
QImage wallpaper()
{
    QImage image(3840, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x / 8) % 256, (y / 4) % 256, 90));
    return image;
}

// A window of another client, filled by the server with one colour: the desktop's icon window
// when `desktopType`, else an ordinary application window.
xcb_window_t foreignWindow(xcb_connection_t* c, const QRect& frame, uint32_t colour, bool desktopType)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t background = colour;
    // The server paints the background pixel itself, so this client needs no event loop to redraw
    // after an expose.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(frame.x()), int16_t(frame.y()),
                      uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    if (desktopType) {
        auto atom = [c](const char* name) {
            auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = reply->atom;
            free(reply);
            return a;
        };
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        // Set before the map request, so that whoever reacts to the mapping already finds the
        // type.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    xcb_map_window(c, window);
    // xcb only queues requests; without the flush the window might not appear while the test
    // waits.
    xcb_flush(c);
    return window;
}

// Asks the server for the window's origin in root coordinates, which stays right when a window
// manager has put the window inside a frame. A failed reply gives (0, 0), which the caller treats
// as not placed yet.
QPoint rootPosition(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const QPoint position = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    free(reply);
    return position;
}

QImage grab(const QRect& rect)
{
    return ScreenGrabber().grab(rect).image;
}

} // namespace

TEST(DesktopCoverOnX, StillsShowTheWallpaperWhereTheIconsWereAndOrdinaryWindowsStay)
{
    test::startXApplication({.monitors = 2, .windowManager = true});
    test::NoPulseServer noSound;
    test::TempHome home;
    const QImage picture = wallpaper();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    // A separate connection makes these windows belong to another client, as a file manager's
    // icons would.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    foreignWindow(other, QRect(0, 0, 1920, 1080), 0x00ff00, true);
    const xcb_window_t window = foreignWindow(other, QRect(200, 300, 300, 200), 0xff0000, false);
    ASSERT_TRUE(test::waitUntil([] { return DesktopLayer::hasIconWindow(); }));
    // Green at (50, 50) proves that the icon window really hides the wallpaper before the capture;
    // otherwise the later comparison could pass without any cover.
    ASSERT_TRUE(test::waitUntil([&] { return grab(QRect(50, 50, 1, 1)).pixel(0, 0) == qRgb(0, 255, 0); }));
    // the manager places the application window where it likes
    QPoint placed;
    // Position and colour are checked together: red 5 pixels inside shows that the window is
    // painted and lies above the icon window at that place.
    ASSERT_TRUE(test::waitUntil([&] {
        placed = rootPosition(other, window);
        return placed != QPoint(0, 0) && grab(QRect(placed + QPoint(5, 5), QSize(1, 1))).pixel(0, 0) == qRgb(255, 0, 0);
    }));

    // Puts the pointer on the left monitor, away from the corner compared below.
    test::runTool({"xdotool", "mousemove", "900", "900"});
    CaptureService::shared().capture(CaptureMode::fullscreen);
    ASSERT_TRUE(test::waitUntil([] { return CaptureStore::shared().items().size() == 1; }, 8000));
    // Image equality also compares the pixel format, so the decoded file is brought to the
    // wallpaper's. The left monitor starts at (0, 0), so root positions serve as positions in the
    // still.
    const QImage still =
        QImageReader(CaptureStore::shared().files().fileURL(CaptureStore::shared().items().first())).read().convertToFormat(
            QImage::Format_RGB32);
    EXPECT_EQ(still.copy(QRect(0, 0, 100, 100)), picture.copy(0, 0, 100, 100)) << "the cover hid the icons";
    EXPECT_EQ(still.pixel(placed + QPoint(5, 5)), qRgb(255, 0, 0)) << "windows stay above the cover";

    // the temporary cover ended with the capture
    EXPECT_EQ(DesktopCover::shared().requests().temporaryCount(), 0);
    EXPECT_TRUE(DesktopCover::shared().windowIDs().isEmpty());
    // Green again means that the icon window is back in view.
    EXPECT_TRUE(test::waitUntil([&] { return grab(QRect(50, 50, 1, 1)).pixel(0, 0) == qRgb(0, 255, 0); }));
    xcb_disconnect(other);
}

TEST(DesktopCoverOnX, ManualSwitchCoversEveryDisplayAndOutlivesACapture)
{
    test::startXApplication({.monitors = 2});
    const QImage picture = wallpaper();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    DesktopCover& cover = DesktopCover::shared();

    bool covered = false;
    // The callback reports that the covers are up. The request is ended further down with the same
    // two arguments.
    cover.beginTemporary(std::nullopt, true, [&] { covered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return covered; }));
    EXPECT_EQ(cover.windowIDs().size(), 2);
    const quint32 left = Displays::displayNumber(QStringLiteral("LEFT"));
    ASSERT_TRUE(cover.window(left));
    EXPECT_FALSE(cover.window(left)->isAboveWidgets()) << "every open request keeps the widgets";
    EXPECT_EQ(cover.window(left)->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(test::waitUntil([&] { return grab(QRect(0, 0, 1920, 1080)) == picture.copy(0, 0, 1920, 1080); }))
        << "the cover shows the wallpaper";

    bool toggled = false;
    // The manual switch does not keep the widgets, so with both requests open the cover rises
    // above them.
    cover.toggleManual([&] { toggled = true; });
    ASSERT_TRUE(test::waitUntil([&] { return toggled; }));
    EXPECT_TRUE(cover.window(left)->isAboveWidgets());
    cover.endTemporary(std::nullopt, true);
    EXPECT_EQ(cover.windowIDs().size(), 2) << "the switch keeps the covers";
    // With the temporary request gone, the switch alone holds the covers, and turning it off
    // removes them.
    cover.toggleManual();
    ASSERT_TRUE(test::waitUntil([&] { return cover.windowIDs().isEmpty(); }));
}
