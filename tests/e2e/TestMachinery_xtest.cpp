#include "support/XSession.h"

#include "app/history/HistoryWindowController.h"
#include "app/store/CaptureStore.h"
#include "support/TempHome.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

TEST(TestMachinery, TwoMonitorsAndWindowManager)
{
    startXApplication({.monitors = 2, .windowManager = true, .dbus = true});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    QList<QRect> geometries;
    for (QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    std::sort(geometries.begin(), geometries.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(geometries[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(geometries[1], QRect(1920, 0, 1920, 1080));
    EXPECT_FALSE(xSession().dbusAddress().isEmpty());
    EXPECT_EQ(runTool({"xdotool", "getmouselocation"}).exitCode, 0);
}

// A tool that is not installed fails the test that calls it, instead of answering with nothing
// that a check could take for an answer.
TEST(TestMachinery, AMissingToolFailsTheTestThatCallsIt)
{
    startXApplication();
    const QString missing = QStringLiteral("kivano-test-no-such-tool");
    EXPECT_NONFATAL_FAILURE(runTool({missing}), "kivano-test-no-such-tool is not installed");
    EXPECT_NONFATAL_FAILURE(runServing({missing}), "kivano-test-no-such-tool is not installed");
    EXPECT_NONFATAL_FAILURE(requireTool(QStringLiteral("/nonexistent/xprop")), "/nonexistent/xprop is not installed");
    EXPECT_THROW(xSession().spawn({missing}), std::runtime_error);
    EXPECT_TRUE(requireTool(QStringLiteral("xprop")));
}

// A test has one session: asking for another one in the middle of it is an error, not a
// session silently left as it was.
TEST(TestMachinery, ASecondSessionOfOtherOptionsIsRefused)
{
    startXApplication({.width = 640, .height = 480});
    EXPECT_NO_THROW(startXApplication({.width = 640, .height = 480}));
    EXPECT_THROW(startXApplication({.width = 800, .height = 600}), std::logic_error);
}

// A test's application ends with it: the next one in the same process gets objects of its own,
// made from the environment it starts in, and windows of its own on its own display.
TEST(TestMachinery, ASecondApplicationHasItsOwnStoreAndWindows)
{
    TempHome firstHome;
    startXApplication();
    QPointer<CaptureStore> firstStore = &CaptureStore::shared();
    EXPECT_TRUE(firstStore->files().rootDirectory().startsWith(firstHome.path()));
    HistoryWindowController::shared().show();
    QPointer<QWidget> firstWindow = HistoryWindowController::shared().window();
    ASSERT_TRUE(firstWindow);
    stopXApplication();
    EXPECT_FALSE(firstStore);
    EXPECT_FALSE(firstWindow);

    TempHome secondHome;
    startXApplication();
    EXPECT_TRUE(CaptureStore::shared().files().rootDirectory().startsWith(secondHome.path()))
        << CaptureStore::shared().files().rootDirectory().toStdString();
    HistoryWindowController::shared().show();
    QWidget* secondWindow = HistoryWindowController::shared().window();
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_TRUE(waitUntil([&] { return secondWindow->isVisible() && secondWindow->windowHandle()->isExposed(); }));
    // The window is one of the second display's own.
    const QByteArray shown =
        runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(QCoreApplication::applicationPid())}).output;
    EXPECT_TRUE(shown.split('\n').contains(QByteArray::number(secondWindow->winId()))) << shown.toStdString();
}
