/*
 * Checks screen listing, grabs of the root window, hiding of our own windows and the name of the
 * frontmost application against a real X server. Most tests paint a known picture on the root
 * window and compare grabs with the same rectangle of that picture, so a window or cursor shows up
 * as a difference. Each test starts by setting up the X application with the monitors or window
 * manager it needs. Changes that pass through the server or the window manager are waited for,
 * while hiding must already be complete when the call returns.
 */
#include "core/capture/Displays.h"
#include "platform/screens/HiddenWindows.h"
#include "platform/screens/Monitors.h"
#include "platform/screens/ScreenGrabber.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/FrontmostApp.h"
#include "support/RootPicture.h"
#include "support/XSession.h"

#include <QPainter>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace kivano;

namespace {

// Gives a null image when the grab fails and drops the error text; a test that needs the reason
// uses a ScreenGrabber itself.
QImage grabRoot(const QRect& rect)
{
    ScreenGrabber grabber;
    return grabber.grab(rect).image;
}

} // namespace

TEST(ScreensX, MonitorsInTheSharedOrderMatchQtScreens)
{
    test::startXApplication({.monitors = 2});
    const QList<Screen> screens = Screens::list();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].name, "LEFT");
    EXPECT_EQ(screens[0].nativeGeometry, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screens[1].name, "RIGHT");
    EXPECT_EQ(screens[1].nativeGeometry, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(screens[1].displayNumber, Displays::displayNumber("RIGHT"));
    ASSERT_TRUE(screens[1].qscreen);
    EXPECT_EQ(screens[1].qscreen->name(), "RIGHT");
    // The monitors lie side by side and end at x 3840: 2000 is 80 pixels into RIGHT, while 5000 is
    // on no screen and gives an empty result.
    EXPECT_EQ(Screens::at(QPoint(2000, 10))->name, "RIGHT");
    EXPECT_FALSE(Screens::at(QPoint(5000, 10)));
    EXPECT_TRUE(Screens::canCapture());
}

TEST(ScreensX, GrabsAreExactNativePixels)
{
    test::startXApplication({.monitors = 2});
    const QImage picture = test::twoMonitorPicture();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    EXPECT_EQ(grabRoot(QRect(1920, 0, 1920, 1080)), picture.copy(1920, 0, 1920, 1080));
    // Columns 1900 to 1939 straddle the border at 1920, 20 on each monitor, so a grab must not
    // stop at a monitor's edge.
    EXPECT_EQ(grabRoot(QRect(1900, 500, 40, 3)), picture.copy(1900, 500, 40, 3));
    ScreenGrabber grabber;
    // 3800 plus 100 is 3900, 60 columns past the root window's edge. Such a grab fails as a whole
    // with an error and is not cut down to the part that exists.
    const ScreenGrabber::Grab outside = grabber.grab(QRect(3800, 0, 100, 10));
    EXPECT_TRUE(outside.image.isNull());
    EXPECT_FALSE(outside.error.isEmpty());
}

// The words of a depth-24 screen may carry 0 in their fourth byte; a grab is opaque all the
// same, or a copy onto a picture with alpha shows holes.
TEST(ScreensX, GrabsAreOpaqueWhateverTheServerKeepsInTheFourthByte)
{
    test::startXApplication({.monitors = 2});
    // This format keeps a pixel in 32 bits and ignores the top byte, so the loop can clear that
    // byte without changing a colour.
    QImage picture = test::twoMonitorPicture().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] &= 0x00ffffffu;
    }
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    // The widths 1919 and 3 are odd, so code that fills pixels in groups is also checked on those
    // left over at the end of a row.
    for (const QRect& rect : {QRect(0, 0, 1920, 1080), QRect(1, 1, 1919, 257), QRect(3000, 700, 3, 1)}) {
        const QImage grabbed = grabRoot(rect);
        ASSERT_FALSE(grabbed.isNull());
        EXPECT_EQ(grabbed, picture.copy(rect));
        // Counted separately because comparing two RGB32 images ignores the fourth byte: the check
        // above passes even when it is 0.
        int seeThrough = 0;
        for (int y = 0; y < grabbed.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(grabbed.constScanLine(y));
            for (int x = 0; x < grabbed.width(); ++x)
                seeThrough += row[x] >> 24 != 0xff;
        }
        EXPECT_EQ(seeThrough, 0) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    }
}

TEST(ScreensX, CursorIsDrawnOnlyWhenAsked)
{
    test::startXApplication({.monitors = 2});
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), test::twoMonitorPicture()));
    ASSERT_EQ(test::runTool({"xdotool", "mousemove", "600", "400"}).exitCode, 0);
    ASSERT_TRUE(test::waitUntil([] { return Monitors::pointer() == QPoint(600, 400); }));
    ScreenGrabber grabber;
    // Puts the pointer at (40, 40) of an 80 by 80 image. The corner compared at the end reaches to
    // 19, well away from the cursor's hot spot.
    const QRect around(560, 360, 80, 80);
    const QImage plain = grabber.grab(around).image;
    QImage withCursor = plain.copy();
    // The top left corner tells where the image lies on the root window, so that a pointer at
    // (600, 400) is drawn at (40, 40).
    grabber.drawCursor(withCursor, around.topLeft());
    EXPECT_NE(withCursor, plain);
    // only near the pointer
    EXPECT_EQ(withCursor.copy(0, 0, 20, 20), plain.copy(0, 0, 20, 20));
}

TEST(ScreensX, OwnWindowsAreHiddenForAStillAndComeBack)
{
    test::startXApplication({.monitors = 2});
    const QImage picture = test::twoMonitorPicture();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    QWidget panel(nullptr, Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    panel.setStyleSheet("background: #ff00ff");
    panel.setGeometry(100, 100, 300, 80);
    panel.show();
    const QRect area(100, 100, 300, 80);
    // A shown window reaches the screen some time later; without this wait the grab after hiding
    // could match merely because the panel had not been drawn yet.
    ASSERT_TRUE(test::waitUntil([&] { return grabRoot(area) != picture.copy(area); }));

    HiddenWindows hidden = HiddenWindows::hideAllExcept({});
    EXPECT_FALSE(hidden.isEmpty());
    // Grabbed at once, without waiting: a still taken right after hideAllExcept must not contain
    // the panel any more.
    EXPECT_EQ(grabRoot(area), picture.copy(area));
    hidden.restore();
    EXPECT_TRUE(test::waitUntil([&] { return grabRoot(area).pixel(10, 10) == qRgb(255, 0, 255); }));
    EXPECT_TRUE(panel.isVisible());

    // The panel is named by its window id and there is nothing else to hide, so the result is
    // empty and the panel stays on the screen.
    HiddenWindows kept = HiddenWindows::hideAllExcept({quint32(panel.winId())});
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(grabRoot(area).pixel(10, 10), qRgb(255, 0, 255));
}

TEST(ScreensX, ManagedWindowsStayManagedAndInPlace)
{
    test::startXApplication({.monitors = 2, .windowManager = true});
    const QImage picture = test::twoMonitorPicture();
    ASSERT_TRUE(test::setRootPicture(test::xSession().display(), picture));
    QWidget window;
    window.setStyleSheet("background: #00ff00");
    window.setGeometry(300, 300, 400, 300);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return grabRoot(QRect(400, 400, 1, 1)).pixel(0, 0) == qRgb(0, 255, 0); }));
    // Read once the window is on the screen, when the manager has placed it; includes the
    // manager's decorations, unlike the geometry set above.
    const QRect frame = window.frameGeometry();

    HiddenWindows hidden = HiddenWindows::hideAllExcept({});
    EXPECT_EQ(grabRoot(frame), picture.copy(frame)); // the frame went too
    hidden.restore();
    EXPECT_TRUE(test::waitUntil([&] { return grabRoot(QRect(400, 400, 1, 1)).pixel(0, 0) == qRgb(0, 255, 0); }));
    // A manager may still move a window shortly after it reappears, so the position is compared
    // after a pause and not at the first right pixel.
    QTest::qWait(200);
    EXPECT_EQ(window.frameGeometry(), frame);
    EXPECT_TRUE(window.isVisible());
}

TEST(ScreensX, FrontmostApplicationComesFromTheActiveWindow)
{
    test::startXApplication({.windowManager = true});
    QWidget ours;
    ours.setGeometry(10, 10, 200, 100);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return ours.isActiveWindow(); }));
    // Our own active window gives no name, so a caller can tell our application from another one.
    EXPECT_EQ(FrontmostApp::name(), std::nullopt);

    // A window of another client, with its own class and process, which the manager activates.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 300, 300, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds two strings, instance and class, each ended by a null. The array has 16 bytes
    // with the literal's own terminator, so sizeof minus 1 sends 15. The name expected below is
    // the second string.
    const char wmClass[] = "other\0OtherApp\0";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass - 1,
                        wmClass);
    // Differs from our own process id, so the window is not taken for one of ours.
    const uint32_t pid = uint32_t(getpid()) + 1;
    // 11 is the length of the name, which xcb takes in place of a terminator; the 0 before it has
    // the atom created if it does not exist. The reply is ours to free.
    auto* pidAtom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    free(pidAtom);
    xcb_map_window(c, window);
    // Requests are buffered in this connection, and the wait below does not use it; unflushed, the
    // window might never appear.
    xcb_flush(c);
    EXPECT_TRUE(test::waitUntil([] { return FrontmostApp::name() == QStringLiteral("OtherApp"); }, 8000));
    xcb_disconnect(c);
}
