#include "app/capture/ScreenSnapshotter.h"
#include "app/services/ActiveScreen.h"
#include "app/services/Toast.h"
#include "app/widgets/HUDPanel.h"
#include "platform/screens/Screens.h"
#include "platform/x11/X11.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

bool isMapped(xcb_window_t window)
{
    xcb_connection_t* c = X11::connection();
    const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

// Windows of ours that the server shows although Qt has them hidden.
QStringList ghosts()
{
    QStringList names;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && !window->isVisible() && isMapped(xcb_window_t(window->winId())))
            names.append(window->objectName());
    return names;
}

} // namespace

// A toast whose fade ends while a still is taken must not come back when the windows do.
TEST(ScreenSnapshotterX, WindowHiddenByQtDuringTheStillStaysHidden)
{
    test::startXApplication();
    test::TempHome home;
    ActiveScreen::shared().noteActiveScreen();
    Toast::show(QStringLiteral("사라질 토스트"), QStringLiteral("checkmark.circle.fill"), 20);
    ASSERT_TRUE(test::waitUntil([] { return Toast::panel() && Toast::panel()->isVisible(); }));
    const auto toast = xcb_window_t(Toast::panel()->winId());
    ASSERT_TRUE(test::waitUntil([&] { return isMapped(toast); }));

    bool done = false;
    ScreenSnapshotter::Result result;
    ScreenSnapshotter::capture({ScreenSnapshotter::Display::of(Screens::list().first())}, {},
                               [&](const ScreenSnapshotter::Result& r) {
                                   result = r;
                                   done = true;
                               });
    // The windows are off the screen now and come back when the still is taken.
    Toast::panel()->hide();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    X11::sync(X11::connection());
    EXPECT_EQ(ghosts(), QStringList());
    EXPECT_FALSE(isMapped(toast));

    // A toast shown afterwards shows as usual.
    Toast::show(QStringLiteral("다시"), QStringLiteral("checkmark.circle.fill"), 20);
    EXPECT_TRUE(test::waitUntil([&] { return isMapped(xcb_window_t(Toast::panel()->winId())); }));
}
