/*
 * Checks that the panel floats over other programs' windows without taking the focus from them, in
 * an X session with a window manager. Each test starts the session first, then shows the panel
 * beside a foreign window and asks the X server about mapping, focus and stacking through a probe.
 * X requests take effect later than the call that sends them, so tests wait for a window to be
 * mapped before they look at it.
 */
#include "app/stack/FloatingPanel.h"

#include "support/ClickTarget.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

TEST(FloatingPanelX, BypassesTheWindowManagerAndAClickLeavesFocusAlone)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    X11Probe probe;
    ForeignWindow front;
    ASSERT_TRUE(front.activate(probe));
    // Read before the panel exists, so the later comparison covers both showing it and clicking
    // it.
    const uint32_t focusBefore = probe.inputFocus();

    int clicks = 0;
    auto* button = new QPushButton("press");
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    FloatingPanel panel(button, 12);
    panel.setGeometry(600, 400, 224, 126);
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return probe.isMapped(uint32_t(panel.winId())); }));

    EXPECT_TRUE(probe.overrideRedirect(uint32_t(panel.winId())));
    EXPECT_EQ(probe.activeWindow(), front.id()) << "showing the panel must not activate it";

    // The point lies inside the panel, which spans 600 to 823 across and 400 to 525 down.
    clickAt({700, 460});
    ASSERT_TRUE(waitUntil([&] { return clicks == 1; }));
    // Lets events that followed the click reach Qt, so a focus change would be visible to the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.activeWindow(), front.id());
    EXPECT_EQ(probe.inputFocus(), focusBefore);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    panel.orderOut();
    EXPECT_TRUE(waitUntil([&] { return !probe.isMapped(uint32_t(panel.winId())); }));
}

TEST(FloatingPanelX, StaysAboveAFullScreenWindow)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    X11Probe probe;
    FloatingPanel panel(new QWidget, 12);
    panel.setGeometry(1000, 600, 224, 126);
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return probe.isMapped(uint32_t(panel.winId())); }));

    // The other window is activated and made full screen after the panel is up, so the panel has
    // to stay above a window that came later.
    ForeignWindow video;
    ASSERT_TRUE(video.activate(probe));
    video.makeFullScreen();
    ASSERT_TRUE(waitUntil([&] { return probe.hasState(video.id(), "_NET_WM_STATE_FULLSCREEN"); }));
    EXPECT_TRUE(probe.isAbove(uint32_t(panel.winId()), video.id()));

    panel.orderFront();
    EXPECT_TRUE(waitUntil([&] { return probe.isAbove(uint32_t(panel.winId()), video.id()); }));
}
