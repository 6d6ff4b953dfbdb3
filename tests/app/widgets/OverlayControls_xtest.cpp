/*
 * Checks the overlay windows on a live X display, where the server decides what is on screen, who
 * gets a click and who has the focus. Each test starts the application, shows a target window,
 * brings an overlay to the front and then clicks at screen positions. The server answers in its
 * own time, so steps wait for exposure or poll for a result instead of checking at once.
 */
#include "app/widgets/HUDPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "app/services/Theme.h"
#include "platform/windows/OverlayWindow.h"
#include "support/ClickTarget.h"
#include "support/XSession.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::ClickTarget;
using kivano::test::clickAt;
using kivano::test::waitUntil;

TEST(RegionBorderOnX, NeverShowsInsideTheRegionAndLetsClicksThrough)
{
    // Has to come before the first widget, since Qt cannot create one without an application.
    kivano::test::startXApplication({.width = 1280, .height = 800});
    ClickTarget target(QRect(100, 100, 600, 400), Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    const QRect region(200, 200, 300, 200);
    RegionBorderWindow border(region);
    OverlayWindow::orderFront(&border);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&border));
    // Exposure only means the window may paint; the pause lets the pixels reach the screen before
    // the grab.
    QTest::qWait(150);

    // Window 0 stands for the whole screen, so the border and the window beneath it are both in
    // the picture.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int foreign = 0;
    // QRect's bottom and right are the last points inside, hence the inclusive comparisons.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            foreign += shot.pixelColor(x, y) == ClickTarget::kColour ? 0 : 1;
    EXPECT_EQ(foreign, 0) << "the region's pixels are the window's beneath";
    int accent = 0;
    int beneath = 0;
    // This row crosses the dashes. Of its 308 points about 192 should be drawn and 116 open, so
    // both limits leave room for uneven ends.
    for (int x = region.left() - 4; x <= region.right() + 4; ++x) {
        const QColor c = shot.pixelColor(x, region.top() - 3);
        accent += kivano::test::sameColour(c, Theme::accent(), 8) ? 1 : 0;
        beneath += c == ClickTarget::kColour ? 1 : 0;
    }
    EXPECT_GT(accent, 150) << "dashes above the region";
    EXPECT_GT(beneath, 60) << "gaps between the dashes";

    clickAt(region.center());
    EXPECT_TRUE(waitUntil([&] { return target.presses == 1; }, 2000));
    clickAt(QPoint(region.left() - 3, region.top() - 3));
    // The count adds up over the test, so this click is the second press.
    EXPECT_TRUE(waitUntil([&] { return target.presses == 2; }, 2000)) << "a click on a dash falls through";
}

TEST(HUDPanelOnX, ItsButtonTakesTheFirstClickWithoutTakingFocus)
{
    kivano::test::startXApplication({.width = 1280, .height = 800, .windowManager = true});
    ClickTarget front(QRect(50, 50, 400, 300), Qt::Window);
    front.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front));
    // Activation goes through a window manager, which is why this test asks for one.
    front.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return front.isActiveWindow(); }));

    HUDPanel panel(QSize(220, 60), false);
    auto* button = new OverlayButton(QStringLiteral("중지"), QStringLiteral("record.circle"),
                                     OverlayButton::Style::footer, QString(), panel.effect());
    button->setGeometry(QRect(QPoint(20, 20), button->preferredSize()));
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    // Clear of the front window, which ends before x 450, so the click can only land on the panel.
    panel.move(600, 400);
    OverlayWindow::orderFront(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(100);

    // The button's geometry is relative to panel.effect(), so mapping it through the panel relies
    // on that view starting at the panel's corner.
    clickAt(panel.mapToGlobal(button->geometry().center()));
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; }, 2000));
    // A stolen focus would show up late; without this wait the checks below could pass too early.
    QTest::qWait(200);
    EXPECT_FALSE(panel.isActiveWindow());
    EXPECT_TRUE(front.isActiveWindow()) << "the window in front keeps the focus";
}
