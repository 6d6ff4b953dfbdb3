/*
 * Drives real toasts on an X session with two monitors and a window manager, using the pointer,
 * screen grabs and clicks. One case follows a toast from choosing the screen to its drawn pixels,
 * the click that passes through it and its disappearance. The other replaces a toast halfway and
 * checks that the text, screen and timer are those of the second.
 */
#include "app/services/ActiveScreen.h"
#include "app/widgets/HUDPanel.h"
#include "app/services/Theme.h"
#include "app/services/Toast.h"
#include "platform/screens/Monitors.h"
#include "support/ClickTarget.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::ClickTarget;
using kivano::test::runTool;
using kivano::test::waitUntil;

namespace {

// Gives null when no screen has the name, so callers assert on the result before using it.
QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

void movePointer(QPoint to)
{
    runTool({"xdotool", "mousemove", QString::number(to.x()), QString::number(to.y())});
}

} // namespace

TEST(ToastOnX, ShowsCentredBelowTheTopOfTheScreenUnderThePointerAndLetsClicksThrough)
{
    kivano::test::startXApplication({.monitors = 2, .windowManager = true});
    kivano::test::TempHome home;
    QScreen* right = screenNamed(QStringLiteral("RIGHT"));
    ASSERT_NE(right, nullptr);
    const QRect visible = right->availableGeometry();

    // The target covers the strip where the toast will appear, 800 wide and 160 high from the top
    // of the available area. Bypassing the window manager keeps it from being moved or framed.
    ClickTarget target(QRect(visible.center().x() - 400, visible.y(), 800, 160),
                       Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    target.show();
    ASSERT_TRUE(waitUntil([&] { return target.isVisible() && target.windowHandle()->isExposed(); }));

    movePointer(visible.center());
    // The active screen is noted after the pointer has moved, since the toast goes by the noted
    // number.
    ActiveScreen::shared().noteActiveScreen();
    ASSERT_EQ(ActiveScreen::shared().number(), Monitors::displayNumber(right));

    QElapsedTimer clock;
    // Started before show(), so a slow machine can lengthen the measured time but not shorten it.
    clock.start();
    Toast::show(QStringLiteral("클립보드에 복사했습니다"), QStringLiteral("doc.on.doc.fill"), 1.0);
    HUDPanel* panel = Toast::panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    EXPECT_NEAR(panel->geometry().center().x(), visible.center().x(), 1);
    EXPECT_EQ(panel->geometry().top(), visible.top() + 18);
    EXPECT_EQ(panel->height(), 40);

    QTest::qWait(200);
    const QImage shot = right->grabWindow(0).toImage();
    shot.save(kivano::test::outputFolder("ToastOnX") + "/toast-on-right-monitor.png");
    // The grab starts at the monitor's own corner while the panel's geometry is in desktop
    // coordinates. On a monitor that begins at x = 1920, a panel at 2600 is at 680 in the image.
    const QRect local = panel->geometry().translated(-right->geometry().topLeft());
    // Twelve pixels in from the right edge falls in the margin kept free of text, so the sample is
    // the fill and not a letter.
    const QRgb fill = shot.pixel(local.right() - 12, local.center().y());
    EXPECT_LT(qGray(fill), 70) << "the toast's dark fill is on the right monitor";
    bool symbolDrawn = false;
    // Scans one row across 18 columns, because a symbol has gaps and a single pixel could miss its
    // strokes. The tolerance allows for smoothed edges.
    for (int x = local.left() + 16; x < local.left() + 34; ++x)
        symbolDrawn = symbolDrawn || kivano::test::sameColour(shot.pixelColor(x, local.center().y()), Theme::accent(), 24);
    EXPECT_TRUE(symbolDrawn) << "the symbol is tinted with the accent";

    kivano::test::clickAt(panel->geometry().center());
    EXPECT_TRUE(waitUntil([&] { return target.presses == 1; }, 2000)) << "the click reaches the window beneath";
    EXPECT_FALSE(panel->isActiveWindow());

    // Gone after its duration and the fade, and not long after: a busy machine may be slow.
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 4000));
    // The lower bound is the 1000 ms duration plus 250 ms for the fade.
    EXPECT_GE(clock.elapsed(), 1000 + 250);
}

TEST(ToastOnX, ASecondToastReplacesTheFirstAndRestartsTheTimerOnTheActiveScreen)
{
    kivano::test::startXApplication({.monitors = 2, .windowManager = true});
    kivano::test::TempHome home;
    QScreen* left = screenNamed(QStringLiteral("LEFT"));
    QScreen* right = screenNamed(QStringLiteral("RIGHT"));
    ASSERT_TRUE(left && right);
    ActiveScreen::shared().setNumber(Monitors::displayNumber(left));
    // The pointer goes to the other monitor without being noted, so the two possible choices of
    // screen differ.
    movePointer(right->geometry().center());

    Toast::show(QStringLiteral("첫 번째"), QStringLiteral("hourglass"), 0.6);
    HUDPanel* panel = Toast::panel();
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    Toast::show(QStringLiteral("두 번째 알림입니다"), QStringLiteral("checkmark.circle.fill"), 1.2);
    EXPECT_EQ(panel->findChild<QLabel*>("toastText")->text(), QStringLiteral("두 번째 알림입니다"));
    EXPECT_TRUE(left->geometry().contains(panel->geometry())) << "the active screen, not the pointer's";

    // This is about 1100 ms after the first toast, past its 600 ms and a 250 ms fade, yet short of
    // the second's 1200 ms. A surviving first timer would have hidden the panel.
    QTest::qWait(800);
    EXPECT_TRUE(panel->isVisible()) << "the first toast's timer no longer runs";
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 3000));
    EXPECT_GE(clock.elapsed(), 1200 + 250);
}
