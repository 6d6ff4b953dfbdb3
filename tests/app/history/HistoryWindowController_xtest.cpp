#include "app/history/HistoryWindowController.h"
#include "app/services/FocusRestorer.h"
#include "platform/workspace/AppActivation.h"

#include "support/Pointer.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

TEST(HistoryWindowX, ShowComesUpActiveOnThePointersScreenAndStaysPutWhileShown)
{
    startXApplication({.monitors = 2, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    X11Probe probe;
    const QRect right(1920, 0, 1920, 1080);
    HistoryWindowController history;
    QWidget* window = history.window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kivano 기록"));

    movePointer({2500, 500});
    history.show();
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == uint32_t(window->winId()); }));
    ASSERT_TRUE(waitUntil([&] { return right.contains(window->frameGeometry()); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();

    movePointer({300, 300}); // shown windows are not moved
    history.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(right.contains(window->frameGeometry()));

    window->hide();
    history.show();
    EXPECT_TRUE(waitUntil([&] { return QRect(0, 0, 1920, 1080).contains(window->frameGeometry()); }));
}

TEST(HistoryWindowX, ClosingHandsTheFocusBackToTheApplicationItWasOpenedFrom)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    const auto frontPid = [] {
        const auto front = AppActivation::system().frontmostApp();
        return front ? front->pid : -1;
    };
    const QString clientPath = KIVANO_TEST_BINARY_DIR "/tests/helpers/focus-client/kivano-focus-client";
    const pid_t bystander = xSession().spawn({clientPath});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    const RunningApp bystanderApp = *AppActivation::system().frontmostApp();
    const pid_t client = xSession().spawn({clientPath});
    ASSERT_TRUE(waitUntil([&] { return frontPid() == client; }));
    FocusRestorer::shared().startTrackingOtherApps();
    HistoryWindowController history;

    history.show();
    ASSERT_TRUE(waitUntil([&] { return frontPid() == QCoreApplication::applicationPid(); }));
    // The bystander comes between, so the window manager's own choice on closing would be it.
    ASSERT_TRUE(AppActivation::system().activate(bystanderApp));
    ASSERT_TRUE(waitUntil([&] { return frontPid() == bystander; }));
    history.show();
    ASSERT_TRUE(waitUntil([&] { return frontPid() == QCoreApplication::applicationPid(); }));
    history.window()->close();

    EXPECT_TRUE(waitUntil([&] { return frontPid() == client; }));
    EXPECT_FALSE(history.window()->isVisible());
}

// The user turns to another application while the history window is still coming up: nothing of
// the window's showing may take the focus back once the map has reached the program.
TEST(HistoryWindowX, AWindowJustShownDoesNotTakeTheFocusBackFromTheApplicationTurnedTo)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home; // the window opens the program's store and defaults
    X11Probe probe;
    ForeignWindow other;
    ASSERT_TRUE(other.activate(probe));
    HistoryWindowController history;

    // Waits without handling the program's events: the window manager acts, the program has
    // not heard of it yet.
    const auto becomesActive = [&](uint32_t window) {
        QElapsedTimer clock;
        clock.start();
        while (probe.activeWindow() != window && clock.elapsed() < 15000)
            QThread::msleep(5);
        return probe.activeWindow() == window;
    };
    history.show();
    ASSERT_TRUE(becomesActive(uint32_t(history.window()->winId())));
    ASSERT_TRUE(AppActivation::system().activate(RunningApp{other.id(), 0}));
    ASSERT_TRUE(becomesActive(other.id()));

    waitUntil([] { return false; }, 1000); // the map and whatever it sets off are handled
    EXPECT_EQ(probe.activeWindow(), other.id());
}

TEST(HistoryWindowX, TheFrameLeftAtClosingComesBackInTheNextRun)
{
    startXApplication({.width = 1280, .height = 800, .windowManager = true});
    TempHome home;
    movePointer({640, 400});
    QRect left;
    {
        HistoryWindowController history;
        history.show();
        QWidget* window = history.window();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
        window->setGeometry(100, 120, 700, 500);
        ASSERT_TRUE(waitUntil([&] { return window->geometry() == QRect(100, 120, 700, 500); }));
        left = window->geometry();
        window->close();
    }
    HistoryWindowController next;
    next.show();
    EXPECT_TRUE(waitUntil([&] { return next.window()->geometry() == left; }))
        << next.window()->geometry().x() << "," << next.window()->geometry().y() << " "
        << next.window()->width() << "x" << next.window()->height();
}
